#!/usr/bin/env python3
"""Runs that must write exactly the bytes stored beside this script.

Each folder under tests/physics/identical/ holds a deck (fort.10) and the result files that the
simulator wrote for it (fort.11, fort.16, fort.12) with the options listed below: orders 1, 3 and 4,
window on and off, the source in the upper layer and in the lower one, the energy record on. The
records predate the low-pass filter: at order 1 the default has none and `--filter off` changes
nothing, and at orders 3 and 4 `--filter off` gives the unfiltered scheme bit for bit. A
rewrite of the code that must not change the results (a new layout, a faster transform) keeps
every byte; a change of the physics or of the rounding shows here first.

The stored files come from a Release build: the vector kernels' variants and the optimiser's choice
of fused multiply-adds move the last bit of some numbers at other optimisation levels, so the test
is skipped (status 77) for any other build type.

usage: identical_records_test.py TWOLAYER BUILD_TYPE
"""
import filecmp
import pathlib
import shutil
import subprocess
import sys
import tempfile

# name: (folder of the deck and the stored records, options)
CASES = {
    "o1_window_small": ("o1_window_small", ["--points", "128", "--energy"]),
    "o1_window_small_filter_off": ("o1_window_small", ["--points", "128", "--energy", "--filter", "off"]),
    "o3_nowindow_lower": ("o3_nowindow_lower", ["--points", "256", "--order", "3", "--window", "off", "--source-z",
                                                "-1.5", "--source-strength", "1e-3", "--energy", "--filter", "off"]),
    "o4_small": ("o4_small", ["--points", "128", "--order", "4", "--energy", "--filter", "off"]),
}


def main():
    program = str(pathlib.Path(sys.argv[1]).resolve())
    if len(sys.argv) > 2 and sys.argv[2] != "Release":
        print(f"skipped: the stored records come from a Release build, this is {sys.argv[2]}")
        return 77
    here = pathlib.Path(__file__).resolve().parent / "identical"
    failures = 0
    failed_cases = set()
    for name, (folder, options) in CASES.items():
        stored = here / folder
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(stored / "fort.10", work)
            run = subprocess.run([program, *options], cwd=work, capture_output=True, text=True)
            if run.returncode != 0:
                print(f"{name}: status {run.returncode}: {run.stderr.strip()}")
                failures += 1
                failed_cases.add(name)
                continue
            for unit in ("fort.11", "fort.16", "fort.12"):
                if not filecmp.cmp(stored / unit, pathlib.Path(work) / unit, shallow=False):
                    print(f"{name}: {unit} differs from the stored records")
                    failures += 1
                    failed_cases.add(name)
    print(f"{len(CASES) - len(failed_cases)} passed, {len(failed_cases)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
