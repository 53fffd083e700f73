#!/usr/bin/python3
"""Runs at 0.99 of the printed time-step limit complete, at orders 2 and 3 on 1024 to 4096 points.

Two decks, each made by the deck tool on each grid:
  example  the classic example deck (examples/README.md): an interface packet (k 8, amplitude 0.02),
           a surface packet (k 10, amplitude 0.01) and a patch of bottom ripples (k 16); h1 = 1,
           h2 = 2, r = 0.8; the default stream, source and window; to t = 15 (the example's 375
           steps of 0.04);
  bragg    a surface wave k = 2 of amplitude 0.01 over a bottom ripple k = 4 of amplitude 0.02 (the
           Bragg pair), h1 = 0.3, h2 = 0.1, r = 0.6557; no stream, no source; two wave periods.
For each, the deck tool's account gives the limit of `twolayer --order p` for that deck (the
stepper's rule: 2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u)), the filter's kmax, the deck's surface
velocity u); the deck is written again with DT = 0.99 of it and run to the end. The table gives the
limit, u, the steps, whether the run completed and what the monitor warned.

Usage: validation/step_limit_runs.py BUILD_DIR [--check]    (about a minute on two cores)
"""

import math
import os
import re
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
check = "--check" in sys.argv
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")

EXAMPLE = dict(layers=["--hupper", "1", "--hlower", "2", "--rhor", "0.8"], run=[], end=15.0,
               recipe=["packet", "--on", "interface", "--direction", "-1", "--carrier", "8", "--width", "0.5",
                       "--centre", "4.3", "--amplitude", "0.02",
                       "packet", "--on", "surface", "--direction", "1", "--carrier", "10", "--width", "0.4",
                       "--centre", "1.5", "--amplitude", "0.01",
                       "ripple", "--wavenumber", "16", "--amplitude", "0.2", "--centre", "3.1", "--patch-width", "0.4"])
BRAGG = dict(layers=["--hupper", "0.3", "--hlower", "0.1", "--rhor", "0.6557"],
             run=["--stream", "0", "--source-strength", "0"], end=None,
             recipe=["mode", "--on", "surface", "-k", "2", "--amplitude", "0.01",
                     "ripple", "-k", "4", "--amplitude", "0.02"])


def stream_of(case):
    return ["--stream", "0"] if "--stream" in case["run"] else []


def make(work, case, m, order, tref, nstep):
    """Writes the deck with DT = tref (NDIV = 1); returns the tool's account and warnings."""
    return subprocess.run([DECK, "-o", os.path.join(work, "fort.10"), "-m", str(m), "--ndiv", "1", "--tref",
                           repr(tref), "--nstep", str(nstep), "--order", str(order), *stream_of(case),
                           *case["layers"], *case["recipe"]], capture_output=True, text=True, check=True).stderr


def main():
    failures = []
    print("| deck | N | order | limit | u | DT | steps | completed | monitor |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, case in (("example", EXAMPLE), ("bragg", BRAGG)):
        for m in (9, 10, 11):
            for order in (2, 3):
                n = 2 ** (m + 1)
                with tempfile.TemporaryDirectory() as work:
                    # A step far above the limit: the warning gives the limit's figures, u among them.
                    warning = make(work, case, m, order, 100.0, 0)
                    limit = float(re.search(r"time-step limit (\S+) of", warning).group(1))
                    u = float(re.search(r"u = ([0-9.e+-]+) \(u:", warning).group(1))
                    end = case["end"] or 2 * float(re.search(r"period (\S+),", warning).group(1))
                    dt = 0.99 * limit
                    steps = math.ceil(end / dt)
                    make(work, case, m, order, dt, steps)
                    run = subprocess.run([TWOLAYER, "--points", str(n), "--order", str(order), "--text", "off",
                                          *case["run"]], cwd=work, capture_output=True, text=True)
                    printed = re.search(r"\(limit (\S+)\)", run.stderr)
                    same = printed is not None and float(printed.group(1)) == limit
                    done = run.returncode == 0
                    warned = "above the time-step limit" in run.stderr
                    outcome = "yes" if done else "no: " + run.stderr.strip().splitlines()[-1][:80]
                    print(f"| {name} | {n} | {order} | {limit:.4g} | {u:.3g} | {dt:.4g} | {steps} | {outcome} | "
                          f"{'warned: u rose above the limit' if warned else '-'} |")
                    if not (done and same):
                        failures.append(f"{name}, N = {n}, order {order}: completed {done}, limit printed "
                                        f"{printed.group(1) if printed else None} against {limit!r}")
    for f in failures:
        print("FAIL:", f)
    if check and failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
