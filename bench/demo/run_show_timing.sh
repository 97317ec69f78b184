#!/usr/bin/env bash
# Times the show on an X server: start-up, frame rate per scene, peak memory.
#   bench/demo/run_show_timing.sh <build-dir> [display]
# Starts its own Xvfb (800x600x16) on the display when none answers there.
set -euo pipefail
build=${1:?build directory}
display=${2:-:71}
if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb' EXIT
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
audio=$(mktemp)
DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio \
  /usr/bin/time -f "program peak resident memory: %M kB, elapsed %e s" "$build/bench/demo/orvalline_timing"
rm -f "$audio"
