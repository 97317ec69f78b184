#!/usr/bin/env bash
# Remakes the seed corpora in tests/fuzz/corpus/ from pictures, sounds and a
# font made here or in demo/media/. The corpora are kept in the repository;
# this is only needed to change them. Needs imagemagick, vorbis-tools and
# python3-fonttools. Regression inputs (crash-*) are left alone.
set -euo pipefail
cd "$(dirname "$0")"
corpus=$PWD/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in png bmp tga jpeg font ogg wav; do
  mkdir -p "$corpus/$target"
  find "$corpus/$target" -name 'seed-*' -delete
done

# A small picture with colour, alpha and a flat area, in each format's variants.
convert -size 5x3 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel "$work/base.png"
png() { convert "$work/base.png" "$@"; }
png -strip "PNG32:$corpus/png/seed-rgba.png"
png -strip -colors 4 "PNG8:$corpus/png/seed-palette.png"
png -strip -colorspace gray -alpha off "PNG8:$corpus/png/seed-gray.png"
png -strip -depth 16 "PNG64:$corpus/png/seed-rgba16.png"
png -strip -interlace PNG "PNG32:$corpus/png/seed-interlaced.png"
png -alpha off -strip "PNG24:$corpus/png/seed-rgb.png"
cp ../../demo/media/sphere.png "$corpus/png/seed-sphere.png"

png -alpha off "BMP3:$corpus/bmp/seed-rgb24.bmp"
png "BMP:$corpus/bmp/seed-argb32.bmp"
png -alpha off -colors 16 -type palette "BMP3:$corpus/bmp/seed-palette8.bmp"
png -alpha off -colors 16 -type palette -compress RLE "BMP3:$corpus/bmp/seed-rle8.bmp"
png -alpha off -monochrome "BMP3:$corpus/bmp/seed-mono.bmp"

png -alpha off "TGA:$corpus/tga/seed-rgb24.tga"
png "TGA:$corpus/tga/seed-rgba32.tga"
png -compress RLE "TGA:$corpus/tga/seed-rle32.tga"
png -alpha off -colors 8 -type palette "TGA:$corpus/tga/seed-colourmap.tga"
png -alpha off -colorspace gray "TGA:$corpus/tga/seed-gray.tga"

convert -size 16x8 gradient:green-yellow "$work/photo.png"
convert "$work/photo.png" -quality 80 "JPEG:$corpus/jpeg/seed-baseline.jpg"
convert "$work/photo.png" -interlace JPEG "JPEG:$corpus/jpeg/seed-progressive.jpg"
convert "$work/photo.png" -colorspace gray "JPEG:$corpus/jpeg/seed-gray.jpg"
convert "$work/photo.png" -sampling-factor 2x2 "JPEG:$corpus/jpeg/seed-subsampled.jpg"

# The show's font cut down to a few glyphs, and a bitmap font in text form.
/usr/bin/python3 -m fontTools.subset ../../demo/media/alex.ttf --text='Hi !' \
  --output-file="$corpus/font/seed-subset.ttf" --no-hinting
cat >"$corpus/font/seed-bitmap.bdf" <<'BDF'
STARTFONT 2.1
FONT -seed-fixed-medium-r-normal--4-40-75-75-c-40-iso8859-1
SIZE 4 75 75
FONTBOUNDINGBOX 3 4 0 0
STARTPROPERTIES 2
FONT_ASCENT 4
FONT_DESCENT 0
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 750 0
DWIDTH 4 0
BBX 3 4 0 0
BITMAP
40
A0
E0
A0
ENDCHAR
STARTCHAR space
ENCODING 32
SWIDTH 750 0
DWIDTH 4 0
BBX 1 1 0 0
BITMAP
00
ENDCHAR
ENDFONT
BDF

# Short tones: mono and stereo, two rates, 8 and 16 bits; Ogg from the same.
/usr/bin/python3 - "$work" <<'PY'
import math, struct, sys, wave
work = sys.argv[1]
def tone(path, rate, channels, width, frames, chunk_before_data=False):
    data = bytearray()
    for i in range(frames):
        v = math.sin(i * 2 * math.pi * 440 / rate)
        for c in range(channels):
            if width == 1:
                data += bytes([int(128 + 100 * v) & 0xFF])
            else:
                data += struct.pack('<h', int(12000 * v * (1 if c == 0 else -1)))
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        w.writeframes(bytes(data))
    if chunk_before_data:  # a LIST chunk between fmt and data
        raw = open(path, 'rb').read()
        at = raw.index(b'data')
        extra = b'LIST' + struct.pack('<I', 5) + b'INFOx' + b'\0'
        raw = raw[:at] + extra + raw[at:]
        raw = raw[:4] + struct.pack('<I', len(raw) - 8) + raw[8:]
        open(path, 'wb').write(raw)
tone(work + '/mono8.wav', 8000, 1, 1, 40)
tone(work + '/stereo16.wav', 44100, 2, 2, 30)
tone(work + '/mono16-list.wav', 22050, 1, 2, 25, chunk_before_data=True)
tone(work + '/stereo-ogg.wav', 44100, 2, 2, 2000)
tone(work + '/mono-ogg.wav', 8000, 1, 2, 800)
PY
cp "$work/mono8.wav" "$corpus/wav/seed-mono8.wav"
cp "$work/stereo16.wav" "$corpus/wav/seed-stereo16.wav"
cp "$work/mono16-list.wav" "$corpus/wav/seed-mono16-list.wav"
head -c 60 "$work/stereo16.wav" >"$corpus/wav/seed-truncated.wav"
oggenc -Q --serial 1 -q 0 -o "$corpus/ogg/seed-stereo.ogg" "$work/stereo-ogg.wav"
oggenc -Q --serial 2 -q 0 -o "$corpus/ogg/seed-mono.ogg" "$work/mono-ogg.wav"
oggenc -Q --serial 3 -q 0 -o "$work/second.ogg" "$work/stereo-ogg.wav"
cat "$corpus/ogg/seed-stereo.ogg" "$work/second.ogg" >"$corpus/ogg/seed-chained.ogg"
ls -l "$corpus"/*/seed-* | awk '{ total += $5 } END { print NR " seeds, " total " bytes" }'
