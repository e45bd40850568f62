#!/usr/bin/env bash
# Builds, for the tests only, a minimal Windows ffmpeg.exe and ffprobe.exe
# from Debian's ffmpeg source (Debian ships no Windows FFmpeg programs).
# Velisk ships no FFmpeg programs; these only let the tests run the exact
# command lines of video frame grabs against real decoders under Wine.
#
#   scripts/test-tools.sh      build (once) and print the folder holding both
#
# The folder is $VELISK_CACHE/ffmpeg-<key> (default cache ~/.cache/velisk),
# <key> hashing the version and this script; the source package stays in
# $VELISK_CACHE/sources/ffmpeg_<version>/ so a rebuild needs no mirror. It is
# kept apart from scripts/deps.sh on purpose: a change here never rebuilds the
# libraries Velisk links. Components: the fixtures' demuxers, parsers and
# decoders (H.264, MPEG-4 Part 2, VP8 in MP4, Matroska/WebM and AVI), the BMP
# encoder, image2pipe, the scale filter, file and pipe; no ffplay, no network,
# no documentation, no assembly (one frame per run: speed does not matter).
set -euo pipefail

readonly VERSION=7:5.1.9-0+deb12u1
readonly UPSTREAM=5.1.9
readonly HOST=x86_64-w64-mingw32

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=$(realpath -m -- "${VELISK_CACHE:-${HOME:?}/.cache/velisk}")
key=$( { printf '%s\n' "$VERSION"; sha256sum <"$script_dir/test-tools.sh"; } | sha256sum | cut -c1-12)
out=$cache/ffmpeg-$key
log() { printf 'test-tools: %s\n' "$*" >&2; }

if [[ -f $out/.complete ]]; then
  printf '%s\n' "$out"
  exit 0
fi
mkdir -p "$cache/sources"
exec 9>"$cache/.test-tools.lock"
flock 9
if [[ -f $out/.complete ]]; then
  printf '%s\n' "$out"
  exit 0
fi

src_dir=$cache/sources/ffmpeg_${VERSION#*:}
if [[ ! -f $src_dir/.fetched ]]; then
  rm -rf "$src_dir" && mkdir -p "$src_dir"
  log "fetching ffmpeg $VERSION"
  (cd "$src_dir" && apt-get source --download-only "ffmpeg=$VERSION" >&2)
  : >"$src_dir/.fetched"
fi
tarball=$(find "$src_dir" -maxdepth 1 -name "ffmpeg_$UPSTREAM.orig.tar.*" ! -name '*.asc' | head -n 1)
[[ -n $tarball ]] || { log "ERROR: no upstream tarball in $src_dir"; exit 1; }

work=$cache/work-ffmpeg-$key
rm -rf "$work" "$out.partial"
mkdir -p "$work" "$out.partial"
start=$SECONDS
tar -xf "$tarball" -C "$work"
cd "$work/ffmpeg-$UPSTREAM"
log "configuring (log: $work/build.log)"
./configure --cross-prefix=$HOST- --arch=x86_64 --target-os=mingw32 --enable-cross-compile \
  --disable-everything --disable-autodetect --disable-network --disable-doc --disable-ffplay --disable-debug \
  --disable-x86asm --enable-static --disable-shared --extra-ldflags=-static \
  --enable-demuxer=mov,matroska,avi --enable-parser=h264,mpeg4video,vp8 --enable-decoder=h264,mpeg4,vp8 \
  --enable-encoder=bmp --enable-muxer=image2pipe --enable-filter=scale --enable-protocol=file,pipe \
  >"$work/build.log" 2>&1
log "building ffmpeg.exe and ffprobe.exe"
make -j "${VELISK_JOBS:-$(nproc)}" ffmpeg.exe ffprobe.exe >>"$work/build.log" 2>&1
cp ffmpeg.exe ffprobe.exe COPYING.LGPLv2.1 "$out.partial/"
: >"$out.partial/.complete"
rm -rf "$out"
mv "$out.partial" "$out"
cd / && rm -rf "$work"
log "complete in $((SECONDS - start)) s"
printf '%s\n' "$out"
