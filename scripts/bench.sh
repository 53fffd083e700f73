#!/usr/bin/env bash
# Builds the simulator and its benchmarks in Release, runs them and prints the cost of a time step
# of the default run (N = 4096, window on, source active) in units of one FFTW transform of 4096
# points measured in the same run, against the performance targets; and the peak resident memory
# of a default run against the bytes of the model's arrays. Then the plane grid: its step against
# the x-z row of as many points, on one thread and on two, the steps of 256 x 256 and 512 x 512, and
# the peak memory of a 256 x 256 model at order 3 against its arrays (docs/two-dimensions.md).
#
#   scripts/bench.sh [build-dir]       (default: build-bench beside the sources)
#
# Every benchmark is repeated (REPETITIONS, default 5) in random interleaving, and each figure is
# the smallest time of its repetitions (CPU time; wall time for the whole steps, whose records are
# written on a second thread): on a shared machine the other loads only slow a run
# down, so the minimum is the closest to the cost itself. Absolute times drift with the machine;
# the ratios are what the targets are about.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
repetitions="${REPETITIONS:-5}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTWOLAYER_BENCHMARKS=ON -DTWOLAYER_TESTS=OFF >/dev/null
cmake --build "$build" --target twolayer twolayer-deck chain_bench writer_bench fft_bench plane_bench -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run_bench() {  # program, output json, filter
  "$build/bench/$1" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_filter="$3" --benchmark_format=json --benchmark_out="$2" \
    --benchmark_out_format=json >/dev/null
}
echo "Running the benchmarks ($repetitions repetitions each; a few minutes)..." >&2
run_bench chain_bench "$work/chain.json" '.'
run_bench writer_bench "$work/writer.json" '.'
run_bench fft_bench "$work/fft.json" '/4096$'
run_bench plane_bench "$work/plane.json" '.'
# The 256 x 256 model at order 3 in a process of its own: its arrays' bytes and the peak resident size.
"$build/bench/plane_bench" --memory >"$work/plane_memory.txt"

# Peak resident memory of a default run (20 steps of a random two-layer state over a ripple), and
# of the program doing nothing but start (its libraries), in kilobytes.
(cd "$work" && "$build/app/twolayer-deck" -q -m 11 --nstep 20 random ripple -o fort.10)
peak_run=$(cd "$work" && /usr/bin/time -f %M "$build/app/twolayer" 2>&1 >/dev/null | tail -1)
peak_start=$(/usr/bin/time -f %M "$build/app/twolayer" --version 2>&1 >/dev/null | tail -1)

python3 - "$work" "$peak_run" "$peak_start" <<'EOF'
import json, sys

work, peak_run, peak_start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def minima(path):
    runs = json.load(open(path))["benchmarks"]
    best, counters = {}, {}
    for r in runs:
        if r.get("run_type") != "iteration":
            continue
        name = r["run_name"].removesuffix("/real_time")
        time = r["real_time"] if name.startswith("BM_step") else r["cpu_time"]
        best[name] = min(best.get(name, float("inf")), time)
        if "bytes" in r:
            counters[name] = r["bytes"]
    return best, counters

chain, counters = minima(f"{work}/chain.json")
writer, _ = minima(f"{work}/writer.json")
fft, _ = minima(f"{work}/fft.json")
with open("/proc/cpuinfo") as f:
    model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "unknown")

unit = chain["BM_FFTW_reference"]
step1, step1_rec = chain["BM_step/1"], chain["BM_step_records/1"]
step3, step3_rec = chain["BM_step/3"], chain["BM_step_records/3"]
records = chain["BM_records"]
model_bytes = counters["BM_model_arrays/iterations:1"]

print(f"machine: {model}")
print(f"one FFTW transform of 4096 points (the unit): {unit / 1000:.2f} us; FAST: {chain['BM_FAST'] / unit:.2f} units")
print()
print(f"{'target':58} {'figure':>10} {'limit':>8}")
def row(what, value, limit=None, unit_text="x"):
    if limit is None:  # a figure for information, with no target of its own
        print(f"{what:58} {value:9.1f}{unit_text}")
        return
    verdict = "met" if value <= limit else "MISSED"
    digits = 2 if limit < 10 else 0
    print(f"{what:58} {value:9.{digits if digits else 1}f}{unit_text} {limit:7.{digits}f}{unit_text}  {verdict}")
row("step, order 1, with the records", step1_rec / unit, 150)
row("step, order 1, without the records", step1 / unit, 80)
row("step, order 3, without the records", step3 / unit, 400)
row("step, order 3, with the records (for information)", step3_rec / unit)
row("step with the records / step without, order 1 (wall time)", step1_rec / step1, 1.15)
# The records are formatted and written on their own thread: what they add to the loop's step.
share = 100.0 * (step1_rec - step1) / step1_rec
row("what the records add to a step (wall), % of the step", share, 25, "%")
row("peak resident memory / model arrays", peak_run * 1024.0 / model_bytes, 3)
print()
print(f"records alone (formatted and written on the calling thread): {records / unit:.1f} units; "
      f"step with records minus step: {(step1_rec - step1) / unit:.1f} units")
print(f"record writer: {writer['BM_record_writer'] / 8192:.1f} ns a number; snprintf(\"%.17g\"): "
      f"{writer['BM_snprintf_17g'] / 8192:.1f} ns ({writer['BM_snprintf_17g'] / writer['BM_record_writer']:.1f} times "
      f"slower); std::to_chars: {writer['BM_std_to_chars'] / 8192:.1f} ns"
      + (f"; {{fmt}} (Dragonbox): {writer['BM_fmt_shortest'] / 8192:.1f} ns" if "BM_fmt_shortest" in writer else ""))
print(f"peak resident memory of a default run: {peak_run * 1024 / 1e6:.1f} MB; model arrays: {model_bytes / 1e6:.2f} MB; "
      f"the program started alone (--version, its libraries): {peak_start * 1024 / 1e6:.1f} MB")
print()
print("each routine of the chain, in units (order 1 / order 3):")
for name in ["condition_window", "condition_band", "FRES", "BVP", "VELOU", "VELOL", "PHIU", "PHIL", "RIGHTI", "VELO",
             "RIGHTS", "SUMA_UPFR", "evaluate_rates"]:
    print(f"  {name:16} {chain[f'BM_{name}/1'] / unit:7.2f} {chain[f'BM_{name}/3'] / unit:8.2f}")
print("FAST against FFTW at 4096 points (fft_bench):",
      ", ".join(f"{k.split('/')[0].removeprefix('BM_')} {v / 1000:.2f} us" for k, v in sorted(fft.items())))
EOF

python3 - "$work" <<'EOF'
import json, sys

work = sys.argv[1]
best = {}
for r in json.load(open(f"{work}/plane.json"))["benchmarks"]:
    if r.get("run_type") == "iteration":  # every plane benchmark is timed on the wall clock
        name = r["run_name"].removesuffix("/real_time")
        seconds = r["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r["time_unit"]]
        best[name] = min(best.get(name, float("inf")), seconds)
memory = {key: int(value) for key, value in (line.split() for line in open(f"{work}/plane_memory.txt"))}
ms = lambda name: best[name] * 1e3

print()
print("the plane grid (wall time of one RungeKutta4 step; no window, stream, source or records):")
print(f"{'target':58} {'figure':>10} {'limit':>8}")
def row(what, value, limit, at_most=True):
    verdict = "met" if (value <= limit if at_most else value >= limit) else "MISSED"
    print(f"{what:58} {value:9.2f}x {limit:7.2f}x  {verdict}")
for order in (1, 3):
    for nx, n in ((128, 16384), (256, 65536)):
        plane, line = ms(f"BM_step_plane/{order}/{nx}/1"), ms(f"BM_step_row/{order}/{n}")
        row(f"step, plane {nx}x{nx} / row of {n}, order {order}, one thread", plane / line, 1.5)
one, two = ms("BM_step_plane/3/256/1"), ms("BM_step_plane/3/256/2")
row("step, plane 256x256 order 3, one thread / two threads", one / two, 1.6, at_most=False)
row("peak resident memory / arrays, plane 256x256 order 3", memory["peak"] / memory["arrays"], 3)
print()
print("steps (ms), one thread:")
for order in (1, 3):
    print(f"  order {order}: row of 16384 {ms(f'BM_step_row/{order}/16384'):6.1f}, plane 128x128 "
          f"{ms(f'BM_step_plane/{order}/128/1'):6.1f}; row of 65536 {ms(f'BM_step_row/{order}/65536'):6.1f}, "
          f"plane 256x256 {ms(f'BM_step_plane/{order}/256/1'):6.1f}")
print(f"  order 3: plane 256x256 on two threads {two:6.1f}")
print("steps (ms), every core:")
for order in (1, 3):
    print(f"  order {order}: plane 256x256 {ms(f'BM_step_plane/{order}/256/0'):6.1f}, "
          f"512x512 {ms(f'BM_step_plane/{order}/512/0'):6.1f}")
print("pieces at 256x256 (65536 points), order 3 (ms; plane: one thread / two):")
print(f"  rates: row {ms('BM_rates_row/3/65536'):.2f}; plane {ms('BM_rates_plane/3/256/1'):.2f} / "
      f"{ms('BM_rates_plane/3/256/2'):.2f}")
print(f"  one synthesis and one analysis: FAST {ms('BM_transform_row/65536'):.3f}; plane, complex "
      f"{ms('BM_transform_plane/256/1'):.3f} / {ms('BM_transform_plane/256/2'):.3f}, real (c2r, r2c) "
      f"{ms('BM_real_plane/256/1'):.3f} / {ms('BM_real_plane/256/2'):.3f}")
print(f"memory, plane 256x256 order 3: arrays {memory['arrays'] / 1e6:.1f} MB, peak resident {memory['peak'] / 1e6:.1f} MB, "
      f"the program before the model {memory['start'] / 1e6:.1f} MB (the model's estimate: {memory['estimate'] / 1e6:.1f} MB)")
EOF
