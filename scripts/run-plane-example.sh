#!/usr/bin/env bash
# The model on the plane (x, y): builds the programs, makes the initial state of a directional
# surface sea over an oblique internal wave packet and a ridge at an angle (examples/plane_example.py,
# with the Python package's plane recipes), runs it at order 3 on 256 x 128 points with absorbing
# layers at the ends of both periods, and draws plan views of the surface and the interface
# (examples/plane/plan_views.png) and an animation (examples/plane/run.gif).
#
# BUILD_DIR (default build) and JOBS (default: the number of cores) choose where and how wide to build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
run=examples/plane

bash scripts/ensure-deps.sh
cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target twolayer twolayer-deck

rm -rf "$run"
export TWOLAYER_BIN="$root/$build/app"
read -r -a grid <<< "$(/usr/bin/python3 examples/plane_example.py "$run")"
echo "Running the simulator in $run (960 steps; console in console.log) ..."
(cd "$run" && "$root/$build/app/twolayer" "${grid[@]}" --order 3 --window sponge --sponge-y --sponge-width 0.6 \
   --stream 0 --source-strength 0 --text off --netcdf run.nc --output-every 80 > console.log)
/usr/bin/python3 tools/plot_run.py "$run" --times 0,12,24 --animate
echo "Done: $run/plan_views.png, $run/bottom.png and $run/run.gif."
