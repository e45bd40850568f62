#!/usr/bin/env bash
# Makes the keyword scan's JPEGs with Debian's tools: ImageMagick encodes,
# exiftool writes the XMP (its own dc:subject lists, or whole packets given
# here for the shapes exiftool would not write: an empty Bag, no dc:subject,
# broken XML, a keyword of 300 letters).
#   make_scan_fixtures.sh OUTPUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.jpg ./*.xmp
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

"$convert" -size 64x48 gradient:red-blue -quality 85 base.jpg
"$convert" -size 64x48 gradient:green-yellow -interlace Plane -define jpeg:restart-interval=1 progressive.jpg
cp base.jpg plain.jpg
exiftool -q -o subject.jpg -XMP-dc:Subject=Baum "-XMP-dc:Subject=Straße" "-XMP-dc:Subject=<Kö & Co>" \
  "-XMP-dc:Subject=東京" -Make=Velisk -GPSLatitude=48.5 -GPSLatitudeRef=N -IPTC:Keywords=Iptc base.jpg
exiftool -q -o progressive-subject.jpg -XMP-dc:Subject=Fortschritt progressive.jpg
exiftool -q -o title-only.jpg "-XMP-dc:Title=Nur ein Titel" base.jpg

packet() { # name body
  printf '<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">%s</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>' "$2" >"$1.xmp"
}
long=$(printf 'L%.0s' $(seq 1 300))
packet empty-bag '<dc:subject><rdf:Bag/></dc:subject>'
packet long-keyword "<dc:subject><rdf:Bag><rdf:li>$long</rdf:li><rdf:li>Kurz</rdf:li></rdf:Bag></dc:subject>"
exiftool -q -o empty-bag.jpg "-xmp<=empty-bag.xmp" base.jpg
exiftool -q -o long-keyword.jpg "-xmp<=long-keyword.xmp" base.jpg
# exiftool refuses to write broken XML: the test breaks a copy of subject.jpg.
exiftool -s3 -XMP-dc:Subject -sep '|' subject.jpg >subject-keywords.txt
