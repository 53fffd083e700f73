#!/usr/bin/python3
"""A time step that adapts (--adaptive) carries two colliding steep surface packets through their span.

The deck (made by the deck tool): 1024 points, h1 = 1, h2 = 2, r = 0.9, two surface packets of carrier
k = 20 and amplitude 0.008 centred at x = 2.6 (toward +x) and 3.7 (toward -x); etdrk4 at order 2, the
default stream, window and source off; DT = 0.99 of the limit the deck tool prints for it, 30 steps (to
t = 20.05: the packets meet near t = 5 and have passed through each other by t = 15).

Runs, for the default filter (rate: a damping per unit time) and the per-step ones (smooth, sharp):
  fixed     DT = 0.99 of the limit, as the deck says (the flow grows as the packets meet: it fails);
  adaptive  --adaptive (the default share) with a record every DT of model time;
  quarter   DT/4, fixed: a quarter of the limit, the reference;
  sixteenth DT/16, fixed: how far the reference is itself from its converged value.
Printed: whether each completed, its steps, how often the step changed (etdrk4 forms its propagators
anew at each change; the shortened steps before the records included), the smallest and largest step (from the budget's times,
unit 13, one line a step; the adaptive run's smallest is a step shortened to reach a record), the end and last record
time against NSTEP DT (to the bit), and the largest difference of eta over the common records (every
DT) against the quarter run and against the sixteenth run, over the latter's largest |eta|.

Usage: validation/adaptive_step.py BUILD_DIR [--share F]    (a few seconds)
"""

import json
import os
import re
import subprocess
import sys
import tempfile

import netCDF4
import numpy as np

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build")
share = sys.argv[sys.argv.index("--share") + 1] if "--share" in sys.argv else None
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")

LAYERS = ["-m", "9", "--hupper", "1", "--hlower", "2", "--rhor", "0.9", "--order", "2", "--scheme", "etdrk4"]
PACKETS = ["packet", "--on", "surface", "--direction", "1", "--centre", "2.6", "--carrier", "20", "--amplitude", "0.008",
           "packet", "--on", "surface", "--direction", "-1", "--centre", "3.7", "--carrier", "20", "--amplitude",
           "0.008"]
RUN = ["--points", "1024", "--order", "2", "--scheme", "etdrk4", "--window", "off", "--source-strength", "0",
       "--text", "off", "--netcdf", "r.nc", "--budget"]
NSTEP = 30


def deck(work, tref, ndiv, nstep):
    return subprocess.run([DECK, "-o", os.path.join(work, "fort.10"), *LAYERS, "--tref", repr(tref), "--ndiv",
                           str(ndiv), "--nstep", str(nstep), *PACKETS], capture_output=True, text=True,
                          check=True).stderr


def run(work, options):
    done = subprocess.run([TWOLAYER, *RUN, *options], cwd=work, capture_output=True, text=True)
    manifest = json.load(open(os.path.join(work, "twolayer-run.json")))
    return done, manifest


def main():
    with tempfile.TemporaryDirectory() as probe:
        account = deck(probe, 100.0, 1, 0)
    limit = float(re.search(r"time-step limit (\S+) of", account).group(1))
    dt = 0.99 * limit
    span = NSTEP * dt
    print(f"limit {limit:.6g} (the deck tool's, for the initial state); DT = {dt:.6g}; span NSTEP DT = {span!r}")
    print()
    print("| filter | run | completed | steps | step changes | smallest step | largest step | end time | last record | "
          "max diff of eta / max eta: vs quarter | vs sixteenth |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for filt in ("rate", "smooth", "sharp"):
        runs = {}
        with tempfile.TemporaryDirectory() as root:
            for name, ndiv, nstep, options in (("fixed", 1, NSTEP, []),
                                               ("adaptive", 1, NSTEP, ["--adaptive", *([share] if share else []),
                                                                       "--output-interval", repr(dt)]),
                                               ("quarter", 4, 4 * NSTEP, ["--output-every", "4"]),
                                               ("sixteenth", 16, 16 * NSTEP, ["--output-every", "16"])):
                work = os.path.join(root, name)
                os.mkdir(work)
                deck(work, dt, ndiv, nstep)
                done, manifest = run(work, ["--filter", filt, *options])
                records = manifest.get("records", {})
                times = np.array(records.get("times", []))
                with netCDF4.Dataset(os.path.join(work, "r.nc")) as nc:
                    eta = np.array(nc["eta"][1:])  # the grid records after the initial state
                # Every step's end time: the first column of the budget (unit 13), one line a step.
                clock = [float(line.split()[0]) for line in open(os.path.join(work, "fort.13"))
                         if line.strip() and not line.lstrip().startswith("#")]
                steps = np.diff([0.0, *clock])
                runs[name] = (done.returncode == 0, times, eta, len(clock), steps, manifest["end"]["time"])
            def difference(name, against):
                ok, times, eta = runs[name][:3]
                ref_ok, ref_times, ref_eta = runs[against][:3]
                if not ok or not ref_ok or name == against:
                    return "-"
                common = [(i, j) for i, t in enumerate(times) for j, s in enumerate(ref_times) if abs(t - s) < 1e-9]
                worst = max(np.abs(eta[i] - ref_eta[j]).max() for i, j in common) / np.abs(ref_eta).max()
                return f"{worst:.2e} over {len(common)}"

            for name, (ok, times, eta, count, steps, end) in runs.items():
                diff = f"{difference(name, 'quarter')} | {difference(name, 'sixteenth')}"
                last = times[-1] if len(times) else float("nan")
                # The changes of the step beyond rounding: etdrk4 forms its propagators anew at each.
                changes = int(np.sum(np.abs(np.diff(steps)) > 1e-9 * steps[1:]))
                print(f"| {filt} | {name} | {'yes' if ok else 'no'} | {count} | {changes} | "
                      f"{steps.min():.4g} | {steps.max():.4g} | {end!r}{' = NSTEP DT' if end == span else ''} | "
                      f"{last!r} | {diff} |")


if __name__ == "__main__":
    main()
