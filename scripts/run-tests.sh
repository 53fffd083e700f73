#!/usr/bin/env bash
# Builds the simulator and its tests and runs them: an optimised build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTWOLAYER_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The deck fuzzer (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer) for about
# a minute, from the seed decks of fuzz/corpus. The inputs it adds go to a scratch corpus, not the
# repository; a crash, hang (over 10 s on one deck), leak, memory blow-up or sanitizer report
# fails the script and leaves the input in build-fuzz/artifacts/ (add it to fuzz/corpus once
# mended: every build with tests replays that folder).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTWOLAYER_FUZZ=ON -DTWOLAYER_TESTS=OFF -DTWOLAYER_BENCHMARKS=OFF
cmake --build build-fuzz -j "$jobs" --target deck_fuzzer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/artifacts
build-fuzz/fuzz/deck_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict=fuzz/deck.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch" fuzz/corpus
