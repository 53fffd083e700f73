#!/usr/bin/env bash
# A long run at the default grid: a small-amplitude surface wave on 4096 points for STEPS steps
# (default 10000) and, for comparison, for SHORT steps (default 100). Reports the peak resident
# memory of both runs, which must agree (the time loop allocates nothing), the time per step and
# the size of the result files, and checks that the records are complete: STEPS console lines,
# the header and STEPS records of 4096 complex values in fort.11, STEPS records of 8192 reals in
# fort.16, each file ending with a line end.
#
# The files take about 190 kB per step each (some 3.7 GB for 10000 steps). They are written in a
# temporary directory (TMPDIR, default /tmp) that is removed at the end, whatever happens.
#
# BUILD_DIR (default build) is the build to use; it is configured and the two programs built if
# needed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
steps=${STEPS:-10000}
short=${SHORT:-100}

[[ -x /usr/bin/time ]] || { echo "long_run.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target twolayer twolayer-deck >/dev/null
exe=$(realpath "$build/app/twolayer")
deck_tool=$(realpath "$build/app/twolayer-deck")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs `nstep` steps in $tmp/run-nstep; prints the peak resident memory (kB) and the elapsed time (s).
run() {
  local nstep=$1 dir="$tmp/run-$1"
  mkdir "$dir"
  "$deck_tool" -q -o "$dir/fort.10" --nstep "$nstep" mode --wavenumber 4 --amplitude 0.001
  (cd "$dir" && /usr/bin/time -v -o time.txt "$exe" > console.txt 2> errors.txt) || {
    echo "the run of $nstep steps failed:" >&2
    cat "$dir/errors.txt" >&2
    exit 1
  }
  awk -F': ' '/Maximum resident set size/ {rss = $2}
              /Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = 60 * s + t[i]}
              END {print rss, s}' "$dir/time.txt"
}

# Checks the console and the records of the run of `nstep` steps; prints what is wrong, if anything.
check() {
  local nstep=$1 dir="$tmp/run-$1" problems=""
  [[ $(wc -l < "$dir/console.txt") -eq $nstep ]] || problems+=" console lines;"
  [[ $(tail -n 1 "$dir/console.txt") == " TIME STEP $nstep" ]] || problems+=" last console line;"
  [[ -s "$dir/errors.txt" ]] && problems+=" standard error not empty;"
  for f in fort.11 fort.16; do [[ $(tail -c 1 "$dir/$f" | od -An -c | tr -d ' ') == '\n' ]] || problems+=" $f has no final line end;"; done
  local bad
  bad=$(awk -v n=4096 'NR == 1 {if ($0 != "11 4096") ++bad; next}
                      {if (NF != n || $1 !~ /^\(.*,.*\)$/ || $n !~ /^\(.*,.*\)$/) ++bad}
                      END {print bad + 0, NR}' "$dir/fort.11")
  [[ $bad == "0 $((nstep + 1))" ]] || problems+=" fort.11 (bad records, lines: $bad);"
  bad=$(awk -v n=8192 'NF != n {++bad} END {print bad + 0, NR}' "$dir/fort.16")
  [[ $bad == "0 $nstep" ]] || problems+=" fort.16 (bad records, lines: $bad);"
  echo "$problems"
}

status=0
declare -A rss
for nstep in "$short" "$steps"; do
  read -r rss[$nstep] elapsed < <(run "$nstep")
  problems=$(check "$nstep")
  sizes=$(du -m "$tmp/run-$nstep/fort.11" "$tmp/run-$nstep/fort.16" | awk '{printf "%s %s MB  ", $2, $1}' | sed "s|$tmp/run-$nstep/||g")
  printf '%6d steps: peak memory %6d kB, %7.1f s (%.2f ms per step), %s\n' "$nstep" "${rss[$nstep]}" "$elapsed" \
    "$(awk -v t="$elapsed" -v n="$nstep" 'BEGIN {print 1000 * t / n}')" "$sizes"
  if [[ -n $problems ]]; then
    echo "        records incomplete:$problems"
    status=1
  else
    echo "        records complete: $nstep console lines, header + $nstep records in fort.11, $nstep in fort.16"
  fi
  rm -rf "$tmp/run-$nstep"
done

# The loop allocates nothing: the peak may not grow with the number of steps (4 MB of slack for the
# system's accounting is less than 420 bytes per step).
growth=$(( rss[$steps] - rss[$short] ))
echo "peak memory growth from $short to $steps steps: $growth kB"
if (( growth > 4096 )); then
  echo "the peak memory grows with the number of steps" >&2
  status=1
fi
exit $status
