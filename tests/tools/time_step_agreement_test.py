"""twolayer-deck warns about a deck's time step exactly when the simulator refuses the deck.

Usage: python3 time_step_agreement_test.py TWOLAYER_DECK TWOLAYER

On two grids, the limit is read from the tool's warning on a far too large step (given in full, so
the text reads back to the limit's exact double); then decks with DT equal to that limit and with
DT the next double above it are written and handed to the simulator with its default stream.
"""

import math
import os
import re
import subprocess
import sys
import tempfile

tool = os.path.abspath(sys.argv[1])
simulator = os.path.abspath(sys.argv[2])
REFUSAL = " TIME STEP TOO LARGE "
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def write_deck(work, m, tref):
    """Writes a flat deck with DT = tref (NDIV = 1, no steps); returns the tool's standard error."""
    result = subprocess.run([tool, "-m", str(m), "--ndiv", "1", "--tref", repr(tref), "--nstep", "0",
                             "-o", os.path.join(work, "fort.10"), "flat"], capture_output=True, text=True)
    check(result.returncode == 0, f"m = {m}, TREF = {tref!r}: the tool failed: {result.stderr!r}")
    return result.stderr


for m in (4, 11):
    points = 2 ** (m + 1)
    with tempfile.TemporaryDirectory() as work:
        warning = write_deck(work, m, 100.0)
        found = re.search(r"time-step limit (\S+) of", warning)
        check(found is not None and REFUSAL in warning, f"m = {m}: no refusal warning for DT = 100: {warning!r}")
        if found is None:
            continue
        limit = float(found.group(1))
        for tref, refused in ((limit, False), (math.nextafter(limit, math.inf), True)):
            label = f"N = {points}, DT = {tref!r} ({'above' if refused else 'at'} the limit)"
            warning = write_deck(work, m, tref)
            with open(os.path.join(work, "fort.10")) as f:
                written = float(f.read().splitlines()[2].split()[1])
            check(written == tref, f"{label}: the deck holds TREF = {written!r}")
            check((REFUSAL in warning) == refused, f"{label}: the tool said {warning!r}")
            run = subprocess.run([simulator, "--points", str(points)], cwd=work, capture_output=True, text=True)
            check((run.returncode != 0 and REFUSAL in run.stderr) == refused,
                  f"{label}: the simulator exited {run.returncode} with {run.stderr!r}")

print("time_step_agreement_test.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
