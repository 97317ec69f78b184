#!/usr/bin/env bash
# Builds and runs the show's performance report (about 80 s: the whole show
# plays once) on an X server of 800x600x16 with Mesa's software OpenGL and
# SDL's disk audio driver.
#   bench/demo/perf_report.sh [build-dir] [display]     # defaults: build-perf :81
# Starts its own Xvfb on the display when none answers there.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-perf}
display=${2:-:81}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orvalline_perf_report >/dev/null
if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb' EXIT
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  "$build/bench/demo/orvalline_perf_report"
