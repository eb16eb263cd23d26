#!/usr/bin/env bash
# Writes the image fixtures of the bitmap image tests with ImageMagick (`convert`), from raw
# pixel bytes that follow one formula, so that the tests can check every pixel read back:
#   component c of the pixel in column x, row y (row 0 at the top), in an image w pixels wide,
#   is (37 * (y * w + x) + 91 * c + 11) mod 256; the 1-bit grey image is 255 where x + y is
#   odd and 0 elsewhere.
# The top-down BMP is the bottom-up one with its rows reversed and its height negated, since
# ImageMagick writes only bottom-up files. Run from anywhere; it writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# raw W H COMPONENTS FILE
raw() {
  python3 - "$@" <<'PY'
import sys
w, h, n, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = bytes((37 * (y * w + x) + 91 * c + 11) % 256
             for y in range(h) for x in range(w) for c in range(n))
open(path, "wb").write(data)
PY
}

raw 3 2 1 "$tmp/grey.raw"
raw 3 2 3 "$tmp/rgb.raw"
raw 3 2 4 "$tmp/rgba.raw"
raw 9 7 3 "$tmp/rgb97.raw"
python3 - "$tmp/bits.raw" <<'PY'
import sys
open(sys.argv[1], "wb").write(bytes(255 if (x + y) % 2 else 0 for y in range(3) for x in range(5)))
PY

strip="-strip -define png:exclude-chunks=date,time"
in8="-depth 8 -size"

# PNG
convert $in8 3x2 gray:"$tmp/grey.raw" $strip -define png:color-type=0 -define png:bit-depth=8 PNG:grey8.png
convert $in8 3x2 gray:"$tmp/grey.raw" $strip -define png:color-type=0 -depth 16 -define png:bit-depth=16 PNG:grey16.png
convert $in8 5x3 gray:"$tmp/bits.raw" $strip -define png:color-type=0 -define png:bit-depth=1 PNG:grey1.png
convert $in8 3x2 gray:"$tmp/grey.raw" $strip -alpha set -define png:color-type=4 PNG:greyalpha.png
convert $in8 3x2 rgb:"$tmp/rgb.raw" $strip PNG24:rgb8.png
convert $in8 3x2 rgb:"$tmp/rgb.raw" $strip -depth 16 PNG48:rgb16.png
convert $in8 3x2 rgba:"$tmp/rgba.raw" $strip PNG32:rgba8.png
convert $in8 3x2 rgba:"$tmp/rgba.raw" $strip -depth 16 PNG64:rgba16.png
convert $in8 3x2 rgb:"$tmp/rgb.raw" $strip PNG8:palette.png
convert $in8 9x7 rgb:"$tmp/rgb97.raw" $strip -interlace PNG PNG24:rgb_interlaced.png

# BMP
convert $in8 3x2 rgb:"$tmp/rgb.raw" BMP3:rgb24.bmp
convert $in8 3x2 rgba:"$tmp/rgba.raw" -define bmp3:alpha=true BMP3:rgba32.bmp
convert $in8 3x2 rgb:"$tmp/rgb.raw" -type palette BMP3:palette8.bmp
convert $in8 3x2 rgb:"$tmp/rgb.raw" -type palette -compress RLE BMP3:rle8.bmp
python3 - rgb24.bmp rgb24_topdown.bmp <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
bpp, = struct.unpack_from("<H", data, 28)
stride = (width * bpp // 8 + 3) // 4 * 4
rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(height)]
struct.pack_into("<i", data, 22, -height)
data[offset:offset + stride * height] = b"".join(reversed(rows))
open(sys.argv[2], "wb").write(data)
PY
echo "fixtures written to $(pwd)"
