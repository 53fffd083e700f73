#!/usr/bin/env bash
# The first thing to run: installs what is missing, builds the simulator and the deck tool, writes
# the example deck into examples/run/, runs the simulator there and draws the pictures.
#
# The example: a nonlinear two-layer study. An internal wave packet (carrier k = 12) runs toward +x
# along the interface of thin layers (h1 = 0.1 over h2 = 0.15, density ratio 0.9) and crosses a
# patch of bottom ripples of twice its wavenumber, which reflect part of it (Bragg reflection). The
# run is at order 4, where the bottom's effect has converged, on 2048 points, 1275 steps of 1/17 (to
# t = 75), with absorbing layers that damp at a rate (--window sponge), no stream and no source. The
# same packet over a flat bottom is run beside it, so that the pictures show what the ripples add.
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
mkdir -p "$run/flat"
deck() {  # deck FILE [RECIPE ...]: the layers, the grid, the packet and the recipes given
  local out=$1
  shift
  "$build/app/twolayer-deck" -q -o "$out" --order 4 --stream 0 -m 10 --ndiv 17 --tref 1 --nstep 1275 \
    --hupper 0.1 --hlower 0.15 --rhor 0.9 \
    packet --on interface --direction 1 --carrier 12 --width 0.4 --centre 2.0 --amplitude 0.01 "$@"
}
deck "$run/fort.10" ripple --wavenumber 24 --amplitude 0.015 --centre 3.85 --patch-width 0.35
deck "$run/flat/fort.10"
options=(--points 2048 --order 4 --window sponge --stream 0 --source-strength 0 --output-every 17
         --netcdf run.nc --netcdf-fields potentials)

echo "Running the simulator in $run and $run/flat (1275 steps each; consoles in console.log) ..."
(cd "$run" && "$root/$build/app/twolayer" "${options[@]}" > console.log)
(cd "$run/flat" && "$root/$build/app/twolayer" "${options[@]}" > console.log)

/usr/bin/python3 tools/plot_run.py "$run"
/usr/bin/python3 examples/bragg_reflection.py "$run"
echo "Done: the pictures above are in $run/ (see examples/README.md)."
