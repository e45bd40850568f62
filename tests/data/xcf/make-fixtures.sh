#!/usr/bin/env bash
# Makes the GIMP-written XCF fixtures of the XCF reader tests, each with the
# picture GIMP itself composites from it as raw 8-bit RGBA (<name>.rgba,
# width x height x 4 bytes, rows from the top).
#
#   apt-get install -y gimp
#   tests/data/xcf/make-fixtures.sh
#
# Every file is 8 x 6 pixels. The scenes use layers with and without alpha,
# offsets that clip at every edge, opacity, legacy and normal modes, a hidden
# layer, a layer mask, a normal group with a mask, a nested group and a
# pass-through group. The variants change precision, base type and tile
# compression.
#
# GIMP 2.10 writes RLE tiles unless the image came from a file with zlib
# tiles; its procedure database has no switch for it. So the zlib variants
# start from a tiny layerless XCF with the zlib compression property, which
# GIMP keeps when it saves the image again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
{
  printf 'gimp xcf file\0'
  be32 8; be32 6; be32 0          # width, height, RGB
  be32 17; be32 1; printf '\2'    # compression: zlib
  be32 0; be32 0                  # end of properties
  be32 0; be32 0                  # no layers, no channels
} > "$work/zlib-seed.xcf"

cat > "$work/fixtures.scm" <<'EOF'
(define (vl-paint layer w h fn)
  (let yloop ((y 0))
    (if (< y h)
        (begin
          (let xloop ((x 0))
            (if (< x w)
                (begin
                  (let ((px (fn x y)))
                    (gimp-drawable-set-pixel layer x y (vector-length px) px))
                  (xloop (+ x 1)))))
          (yloop (+ y 1))))))

(define (vl-clamp v) (max 0 (min 255 v)))

(define (vl-layer image parent pos w h name opacity mode x y fn)
  (let ((layer (car (gimp-layer-new image w h RGBA-IMAGE name opacity mode))))
    (gimp-image-insert-layer image layer parent pos)
    (gimp-layer-set-offsets layer x y)
    (vl-paint layer w h fn)
    layer))

(define (vl-group image parent pos name opacity mode)
  (let ((group (car (gimp-layer-group-new image))))
    (gimp-item-set-name group name)
    (gimp-image-insert-layer image group parent pos)
    (gimp-layer-set-opacity group opacity)
    (gimp-layer-set-mode group mode)
    group))

(define (vl-mask layer fn)
  (let ((mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))))
    (gimp-layer-add-mask layer mask)
    (vl-paint mask (car (gimp-drawable-width layer)) (car (gimp-drawable-height layer)) fn)))

; Scene "layers": an opaque background without alpha, then layers bottom to top.
(define (vl-scene-layers image)
  (let ((bg (car (gimp-layer-new image 8 6 RGB-IMAGE "bg" 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image bg 0 0)
    (vl-paint bg 8 6 (lambda (x y) (vector (+ 30 (* 25 x)) (+ 20 (* 35 y)) (- 200 (* 20 x) (* 10 y))))))
  (vl-layer image 0 0 6 5 "half" 70 LAYER-MODE-NORMAL 3 2
            (lambda (x y) (vector 240 (+ 40 (* 30 x)) (* 40 y) (vl-clamp (- 255 (* 35 x) (* 10 y))))))
  (vl-layer image 0 0 4 4 "legacy" 50 LAYER-MODE-NORMAL-LEGACY -2 -1
            (lambda (x y) (vector 20 (+ 100 (* 40 y)) 230 (+ 135 (* 40 x)))))
  (let ((masked (vl-layer image 0 0 8 6 "masked" 90 LAYER-MODE-NORMAL 0 0
                          (lambda (x y) (vector 10 (+ 10 (* 40 y)) 240 200)))))
    (vl-mask masked (lambda (x y) (vector (cond ((< x 2) 0) ((< x 4) 128) ((= y 5) 30) (else 255)))))
    (gimp-layer-set-apply-mask masked TRUE))
  (vl-layer image 0 0 4 3 "edge" 100 LAYER-MODE-NORMAL 6 4
            (lambda (x y) (vector 255 (* 60 x) 0 (+ 60 (* 60 y)))))
  (let ((hidden (vl-layer image 0 0 8 6 "hidden" 100 LAYER-MODE-NORMAL 0 0
                          (lambda (x y) (vector 0 255 0 255)))))
    (gimp-item-set-visible hidden FALSE)))

; Scene "groups": a transparent canvas, a normal group with a mask and a
; nested group, a pass-through group on top.
(define (vl-scene-groups image)
  (vl-layer image 0 0 6 4 "base" 100 LAYER-MODE-NORMAL 1 1
            (lambda (x y) (vector (+ 60 (* 30 x)) 200 (+ 20 (* 50 y)) (+ 120 (* 20 x) (* 10 y)))))
  (let ((grp (vl-group image 0 0 "grp" 80 LAYER-MODE-NORMAL)))
    (vl-layer image grp 0 5 4 "g-a" 100 LAYER-MODE-NORMAL 0 0
              (lambda (x y) (vector 220 (+ 40 (* 30 x)) (* 60 y) (vl-clamp (- 255 (* 40 x))))))
    (let ((inner (vl-group image grp 0 "inner" 100 LAYER-MODE-NORMAL)))
      (vl-layer image inner 0 4 3 "i-a" 60 LAYER-MODE-NORMAL-LEGACY 3 2
                (lambda (x y) (vector 20 200 (+ 20 (* 50 x)) 180))))
    (vl-mask grp (lambda (x y) (vector (if (< x 4) 255 90)))))
  (let ((pt (vl-group image 0 0 "pt" 100 LAYER-MODE-PASS-THROUGH)))
    (vl-layer image pt 0 6 2 "pt-a" 50 LAYER-MODE-NORMAL 2 4
              (lambda (x y) (vector 250 250 20 (+ 128 (* 20 x)))))
    (let ((m (vl-layer image pt 0 3 3 "pt-b" 100 LAYER-MODE-NORMAL-LEGACY 5 0
                       (lambda (x y) (vector 90 0 (+ 100 (* 60 y)) 230)))))
      (vl-mask m (lambda (x y) (vector (* 120 x)))))))

; GIMP's own composite of the visible layers as raw 8-bit RGBA. Indexed
; images turn RGB first, since merging in an indexed image would map the
; composite onto the palette again; grey layers composite the same in RGB.
(define (vl-export image path)
  (let ((dup (car (gimp-image-duplicate image)))
        (flat 0))
    (if (not (= (car (gimp-image-base-type dup)) RGB)) (gimp-image-convert-rgb dup))
    (set! flat (car (gimp-image-merge-visible-layers dup CLIP-TO-IMAGE)))
    (if (not (= (car (gimp-image-get-precision dup)) 150)) (gimp-image-convert-precision dup 150))
    (set! flat (car (gimp-image-get-active-layer dup)))
    (gimp-layer-add-alpha flat)
    (file-raw-save2 RUN-NONINTERACTIVE dup flat path path 0 0)
    (gimp-image-delete dup)))

(define (vl-make name scene zlib convert)
  (let ((image (if zlib
                   (car (gimp-xcf-load 0 "zlib-seed.xcf" "zlib-seed.xcf"))
                   (car (gimp-image-new 8 6 RGB)))))
    (scene image)
    (convert image)
    (gimp-xcf-save 0 image (car (gimp-image-get-active-drawable image))
                   (string-append name ".xcf") (string-append name ".xcf"))
    (vl-export image (string-append name ".rgba"))
    (gimp-image-delete image)))

(define (vl-precision p) (lambda (image) (if (not (= p 150)) (gimp-image-convert-precision image p))))
(define (vl-grey image) (gimp-image-convert-grayscale image))
(define (vl-indexed image) (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 64 FALSE FALSE ""))

(vl-make "layers-u8-rle" vl-scene-layers #f (vl-precision 150))
(vl-make "layers-u8-zlib" vl-scene-layers #t (vl-precision 150))
(vl-make "layers-u16-linear-rle" vl-scene-layers #f (vl-precision 200))
(vl-make "layers-u32-gamma-zlib" vl-scene-layers #t (vl-precision 350))
(vl-make "layers-half-gamma-zlib" vl-scene-layers #t (vl-precision 550))
(vl-make "layers-float-linear-rle" vl-scene-layers #f (vl-precision 600))
(vl-make "layers-double-linear-zlib" vl-scene-layers #t (vl-precision 700))
(vl-make "layers-grey-rle" vl-scene-layers #f vl-grey)
(vl-make "layers-indexed-rle" vl-scene-layers #f vl-indexed)
(vl-make "groups-u8-rle" vl-scene-groups #f (vl-precision 150))
(vl-make "groups-float-gamma-zlib" vl-scene-groups #t (vl-precision 650))
(vl-make "groups-u16-gamma-rle" vl-scene-groups #f (vl-precision 250))
EOF

cd "$work"
export HOME="$work/home"
mkdir -p "$HOME"
gimp-console -i -d -f -b "(begin (load \"$work/fixtures.scm\") (gimp-quit 0))" -b '(gimp-quit 1)'
cp -- *.xcf *.rgba "$here/"
rm -f "$here/zlib-seed.xcf"
ls -l "$here"
