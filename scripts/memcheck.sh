#!/usr/bin/env bash
# The simulator under valgrind's memcheck: a short run on a small grid (linear and third order,
# with the energy diagnostic), then the error paths (missing, empty, short, malformed and
# non-finite decks, a deck of another grid size, unwritable result files, a usage error) and a run
# stopped by SIGINT. Every case must end with its expected status and valgrind must find no
# invalid access, no use of an uninitialised value and no leak (definite, indirect or possible).
#
# The program itself exits with 1 on its error paths, so valgrind reports its findings with status
# 99 and each case is judged on both.
#
# BUILD_DIR (default build) is the build to use; it is configured and the two programs built if
# needed. Valgrind's log of a failing case is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

command -v valgrind >/dev/null || { echo "memcheck.sh needs valgrind (bash scripts/ensure-deps.sh)" >&2; exit 1; }
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target twolayer twolayer-deck >/dev/null
exe=$(realpath "$build/app/twolayer")
deck_tool=$(realpath "$build/app/twolayer-deck")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
memcheck=(valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 --track-origins=yes)

# A deck of the 32-point grid (m = 4): a surface wave and an interface wave over a bottom ripple.
"$deck_tool" -q -o "$tmp/good.deck" -m 4 --nstep 4 ripple --wavenumber 3 --amplitude 0.1 \
  mode --wavenumber 2 --amplitude 0.01 mode --on interface --wavenumber 1 --amplitude 0.02
"$deck_tool" -q -o "$tmp/long.deck" -m 4 --nstep 1000000 mode --wavenumber 2 --amplitude 0.001

failures=0
# case NAME EXPECTED-STATUS DECK [VAR=value ...] -- [options]: runs in a fresh directory holding
# DECK as fort.10 (none when DECK is -).
case_() {
  local name=$1 expected=$2 deck=$3 dir
  shift 3
  dir=$(mktemp -d "$tmp/case.XXXX")
  [[ $deck == - ]] || cp "$deck" "$dir/fort.10"
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  local status=0
  (cd "$dir" && env -u FORT10 -u FORT11 -u FORT16 "${env[@]}" "${memcheck[@]}" --log-file=valgrind.log \
     "$exe" "$@" > stdout.txt 2> stderr.txt) || status=$?
  report "$name" "$expected" "$status" "$dir"
}

# report NAME EXPECTED STATUS DIR: one line per case; valgrind's log when it failed.
report() {
  local name=$1 expected=$2 status=$3 dir=$4 summary
  summary=$(grep -ho 'ERROR SUMMARY: [0-9]* errors' "$dir/valgrind.log" | head -n 1)
  local in_use
  in_use=$(grep -ho 'in use at exit: .*' "$dir/valgrind.log" | head -n 1)
  if [[ $status -eq $expected ]]; then
    printf 'ok    %-46s status %3d  %s; %s\n' "$name" "$status" "$summary" "$in_use"
    if [[ -s "$dir/stderr.txt" ]]; then sed 's/^/        /' "$dir/stderr.txt"; fi
  else
    printf 'FAIL  %-46s status %3d (expected %d)  %s\n' "$name" "$status" "$expected" "$summary"
    sed 's/^/      /' "$dir/stderr.txt" "$dir/valgrind.log"
    failures=$((failures + 1))
  fi
}

case_ "4 steps, order 1"                      0 "$tmp/good.deck" -- --points 32
case_ "4 steps, order 3, energy diagnostic"   0 "$tmp/good.deck" -- --points 32 --order 3 --energy
case_ "missing deck"                          1 - -- --points 32
printf '' > "$tmp/empty.deck"
case_ "empty deck"                            1 "$tmp/empty.deck" -- --points 32
head -n 12 "$tmp/good.deck" > "$tmp/short.deck"
case_ "deck of 12 records out of 36"          1 "$tmp/short.deck" -- --points 32
sed '7s/^[^ ]*/0.0x1/' "$tmp/good.deck" > "$tmp/malformed.deck"
case_ "malformed value"                       1 "$tmp/malformed.deck" -- --points 32
sed '3s/ [^ ]*$/ NaN/' "$tmp/good.deck" > "$tmp/nan.deck"
case_ "NaN as TREF"                           1 "$tmp/nan.deck" -- --points 32
case_ "deck of another grid size"             1 "$tmp/good.deck" -- --points 64
case_ "unit 16 on a full device"              1 "$tmp/good.deck" FORT16=/dev/full -- --points 32
case_ "unit 11 under a regular file"          1 "$tmp/good.deck" FORT11=fort.10/fort.11 -- --points 32
case_ "usage error"                           2 "$tmp/good.deck" -- --points 100

# SIGINT once the first step is on the console. The run is started with job control on: a
# script's plain background command has SIGINT ignored, and the simulator keeps an ignored SIGINT
# ignored.
dir=$(mktemp -d "$tmp/case.XXXX")
cp "$tmp/long.deck" "$dir/fort.10"
set -m
(cd "$dir" && exec env -u FORT10 -u FORT11 -u FORT16 "${memcheck[@]}" --log-file=valgrind.log "$exe" --points 32 \
   > stdout.txt 2> stderr.txt) &
pid=$!
set +m
for _ in $(seq 600); do grep -q ' TIME STEP 1$' "$dir/stdout.txt" 2>/dev/null && break; sleep 0.1; done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
report "SIGINT after the first step" 130 "$status" "$dir"

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "valgrind memcheck: every case clean"
