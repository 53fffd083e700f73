#!/usr/bin/env bash
# The first thing to run: installs what is missing, builds the simulator and the deck tool, writes
# the example deck into examples/run/, runs the simulator there and draws the pictures.
#
# The example: an internal wave packet travelling toward -x along the interface of a two-layer
# fluid (density ratio 0.8, layers 1 and 2 deep), a surface wave packet travelling toward +x
# and crossing above it, and a patch of bottom ripples under their meeting point; the default grid
# of 4096 points, 375 steps of 0.04, and the simulator's default stream, source and window.
# examples/README.md says what to look for in the pictures.
#
# BUILD_DIR (default build) and JOBS (default: the number of cores) choose where and how wide to build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
run=examples/run

bash scripts/ensure-deps.sh

cmake -S . -B "$build" -G Ninja
# Only the two programs the example needs: the tests and benchmarks are for scripts/run-tests.sh.
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target twolayer twolayer-deck

rm -rf "$run"
mkdir -p "$run"
"$build/app/twolayer-deck" -o "$run/fort.10" --nstep 375 --hupper 1 --hlower 2 --rhor 0.8 \
  packet --on interface --direction -1 --carrier 8 --width 0.5 --centre 4.3 --amplitude 0.02 \
  packet --on surface --direction 1 --carrier 10 --width 0.4 --centre 1.5 --amplitude 0.01 \
  ripple --wavenumber 16 --amplitude 0.2 --centre 3.1 --patch-width 0.4

echo "Running the simulator in $run (375 steps; progress in $run/console.log) ..."
(cd "$run" && "$root/$build/app/twolayer" > console.log)

/usr/bin/python3 tools/plot_run.py "$run"
echo "Done: the pictures above are in $run/ (see examples/README.md)."
