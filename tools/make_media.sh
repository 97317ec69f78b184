#!/bin/sh
# Regenerates the demo's five media files in demo/media from the generators here.
# Needs /usr/bin/python3 with python3-fonttools, python3-numpy and python3-pyclipper,
# and oggenc (vorbis-tools). Every run gives the same bytes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../demo/media}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/media/make_font.py" "$out/alex.ttf"
/usr/bin/python3 "$here/media/make_pictures.py" "$out"
/usr/bin/python3 "$here/media/make_music.py" "$work/turbogirl.wav"
# a fixed serial number keeps the Ogg pages identical between runs
oggenc --quiet --bitrate 112 --serial 1234 --output "$out/turbogirl.ogg" "$work/turbogirl.wav"
ls -l "$out"
