"""A stop that follows the time-step warning names the time step, not the expansion; the short interface
waves' growth is laid to Kelvin-Helmholtz only when its band reaches into the carried waves.

Usage: python3 stop_cause_test.py TWOLAYER_DECK TWOLAYER

Two steep surface packets (k 20, amplitude 0.008, centres 2.6 and 3.7) heading toward each other on
1024 points (h 1/2, RHOR 0.9), order 2, etdrk4, no forcing. At 0.99 of the printed limit their flow
puts DT above the limit after step 2 (the monitor warns) and the state is not finite after step 16:
the stop must lay it to the time step (and name an NDIV that brings DT below the limit), not to the
expansion, which the order-2 contribution's growth would otherwise suggest. At a quarter of the
limit the same 40 steps complete without the warning.

A surface packet (k 12, amplitude 0.01) on 256 points at order 5 with --filter sharp --filter-cut 40
and the classic forcing: the interface's short band fills from rounding by step 112, while the
velocity jump across the interface puts k_KH near 7e7, far beyond the carried 40; no
Kelvin-Helmholtz warning (one was given, with a cut of 1e9 as its remedy).
"""

import os
import re
import subprocess
import sys
import tempfile

tool = os.path.abspath(sys.argv[1])
simulator = os.path.abspath(sys.argv[2])
failures = []
RUN = ["--points", "1024", "--order", "2", "--scheme", "etdrk4", "--window", "off", "--stream", "0",
       "--source-strength", "0", "--text", "off"]


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def deck(work, tref):
    subprocess.run([tool, "-q", "-o", os.path.join(work, "fort.10"), "-m", "9", "--hupper", "1", "--hlower", "2",
                    "--rhor", "0.9", "--ndiv", "1", "--nstep", "40", "--tref", repr(tref),
                    "packet", "--on", "surface", "--carrier", "20", "--amplitude", "0.008", "--centre", "2.6",
                    "--direction", "1",
                    "packet", "--on", "surface", "--carrier", "20", "--amplitude", "0.008", "--centre", "3.7",
                    "--direction", "-1"], check=True)


with tempfile.TemporaryDirectory() as work:
    deck(work, 10.0)
    refused = subprocess.run([simulator, *RUN], cwd=work, capture_output=True, text=True)
    limit = float(re.search(r"\) = ([0-9.e+-]+) with", refused.stderr).group(1))
    for share, status in ((0.99, 1), (0.25, 0)):
        deck(work, share * limit)
        run = subprocess.run([simulator, *RUN], cwd=work, capture_output=True, text=True)
        err = run.stderr
        check(run.returncode == status, f"{share} of the limit: status {run.returncode}, not {status}: {err[-600:]!r}")
        if status == 0:
            check("puts DT above" not in err, f"{share} of the limit: warned of the time step: {err[-600:]!r}")
            continue
        check("puts DT above" in err, f"{share} of the limit: no warning of the time step: {err[-900:]!r}")
        check("likely the time step" in err and "NDIV >= 2" in err,
              f"{share} of the limit: the stop does not name the time step: {err[-900:]!r}")
        check("expansion was diverging" not in err and "expansion diverged" not in err,
              f"{share} of the limit: the stop names the expansion: {err[-900:]!r}")

with tempfile.TemporaryDirectory() as work:
    subprocess.run([tool, "-q", "-o", os.path.join(work, "fort.10"), "-m", "7", "--ndiv", "1", "--tref", "0.05",
                    "--nstep", "120", "packet", "--on", "surface", "--carrier", "12", "--amplitude", "0.01"], check=True)
    run = subprocess.run([simulator, "--points", "256", "--order", "5", "--filter", "sharp", "--filter-cut", "40",
                          "--text", "off"], cwd=work, capture_output=True, text=True)
    check(run.returncode == 0, f"surface packet: status {run.returncode}: {run.stderr[-600:]!r}")
    check("Kelvin-Helmholtz" not in run.stderr, f"surface packet: a Kelvin-Helmholtz warning: {run.stderr[-900:]!r}")

if failures:
    sys.exit(1)
print("the stop names the time step it warned of; a quarter of the limit completes")
