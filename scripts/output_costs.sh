#!/usr/bin/env bash
# Prints what the result records cost a run of the example deck (375 steps, 4096 points): the
# wall time and the CPU time (user + system; each the smallest of REPETITIONS runs, default 5: on
# a shared machine other loads only add to it; the records are written on a second thread, so the
# wall time is what a run costs its user) and the peak resident memory of a run with no records (--text off), with
# the NetCDF file only, with the text units only (the default) and with both, and the ratios the
# output targets are about; then the peak memory of NetCDF-only runs of 200 and 2000 steps.
#
#   scripts/output_costs.sh [build-dir]      (default: build beside the sources)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
repetitions="${REPETITIONS:-5}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target twolayer twolayer-deck -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/app/twolayer-deck" -q -o fort.10 --nstep 375 --hupper 1 --hlower 2 --rhor 0.8 \
  packet --on interface --direction -1 --carrier 8 --width 0.5 --centre 4.3 --amplitude 0.02 \
  packet --on surface --direction 1 --carrier 10 --width 0.4 --centre 1.5 --amplitude 0.01 \
  ripple --wavenumber 16 --amplitude 0.2 --centre 3.1 --patch-width 0.4

# The smallest wall and CPU times in seconds and the largest peak memory in kB of the runs with
# these options.
measure() {
  local wall="" best="" peak=0 line cpu kb elapsed
  for ((r = 0; r < repetitions; ++r)); do
    rm -f run.nc fort.11 fort.16
    line=$(/usr/bin/time -f "%e %U %S %M" "$build/app/twolayer" --quiet "$@" 2>&1 >/dev/null | tail -1)
    elapsed=$(awk '{print $1}' <<<"$line")
    cpu=$(awk '{print $2 + $3}' <<<"$line")
    kb=$(awk '{print $4}' <<<"$line")
    if [[ -z $best ]] || awk -v a="$cpu" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$cpu; fi
    if [[ -z $wall ]] || awk -v a="$elapsed" -v b="$wall" 'BEGIN{exit !(a < b)}'; then wall=$elapsed; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$wall $best $peak"
}

read -r none none_cpu none_kb < <(measure --text off)
read -r netcdf netcdf_cpu netcdf_kb < <(measure --text off --netcdf run.nc)
read -r text text_cpu text_kb < <(measure)
read -r both both_cpu both_kb < <(measure --netcdf run.nc)
printf '%-28s %8s %8s %10s\n' "375 steps, 4096 points" "wall s" "CPU s" "peak kB"
printf '%-28s %8.2f %8.2f %10d\n' "no records (--text off)" "$none" "$none_cpu" "$none_kb" \
  "NetCDF only" "$netcdf" "$netcdf_cpu" "$netcdf_kb" "text only (default)" "$text" "$text_cpu" "$text_kb" \
  "text and NetCDF" "$both" "$both_cpu" "$both_kb"
awk -v n="$none" -v c="$netcdf" -v t="$text" -v b="$both" 'BEGIN {
  printf "wall time, NetCDF only / no records: %.2f (target at most 1.2)\n", c / n
  printf "wall time, both / text only:         %.2f (target at most 1.2)\n", b / t }'

# A longer run spreads the file's fixed cost (loading the NetCDF library stack, creating and
# closing the file) over more steps.
read -r none_long _ _ < <(measure --text off --steps 2000)
read -r netcdf_long _ _ < <(measure --text off --netcdf run.nc --steps 2000)
awk -v n="$none_long" -v c="$netcdf_long" 'BEGIN {
  printf "2000 steps: no records %.2f s, NetCDF only %.2f s: %.2f\n", n, c, c / n }'

for steps in 200 2000; do
  read -r wall cpu kb < <(REPETITIONS=1 measure --text off --netcdf run.nc --steps "$steps")
  printf 'NetCDF only, %4d steps: peak %d kB\n' "$steps" "$kb"
done
