"""The time-step limit printed is the one enforced, and twolayer-deck judges it as the simulator does.

Usage: python3 time_step_agreement_test.py TWOLAYER_DECK TWOLAYER

For each case of the table (grid, order, scheme, stream, the deck's waves) the limit is read from
the deck tool's account, given in full so that its text reads back to the exact double. The
simulator's start line must print the same limit; a deck at 0.99 of it runs its steps and one at
1.01 is refused with " TIME STEP TOO LARGE ", and the tool warns on exactly the refused one. At
order 1 with classical Runge-Kutta the edge is exact: DT at the limit runs, the next double above
is refused.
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

# A surface packet whose flow (u about 0.1) is a large part of the Doppler shift at order >= 2.
PACKET = ["packet", "--on", "surface", "--carrier", "4", "--width", "0.5", "--amplitude", "0.05"]
CASES = [  # m, order, scheme, stream, recipe, steps run below the limit
    (4, 1, "rk4", "0.035", ["flat"], 0),
    (11, 1, "rk4", "0.035", ["flat"], 0),
    (4, 1, "rk4", "0", PACKET, 20),
    (5, 2, "rk4", "0.035", PACKET, 20),
    (5, 3, "rk4", "0", PACKET, 20),
    (6, 3, "rk4", "0.035", PACKET + ["packet", "--on", "interface", "--carrier", "3", "--amplitude", "0.05"], 20),
    (5, 2, "etdrk4", "0.035", PACKET, 20),
]


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def write_deck(work, m, order, scheme, stream, recipe, tref, nstep):
    """Writes the deck with DT = tref (NDIV = 1); returns the tool's standard error."""
    result = subprocess.run([tool, "-m", str(m), "--ndiv", "1", "--tref", repr(tref), "--nstep", str(nstep),
                             "--order", str(order), "--scheme", scheme, "--stream", stream,
                             "-o", os.path.join(work, "fort.10"), *recipe], capture_output=True, text=True)
    check(result.returncode == 0, f"m = {m}, TREF = {tref!r}: the tool failed: {result.stderr!r}")
    return result.stderr


def run(work, points, order, scheme, stream):
    return subprocess.run([simulator, "--points", str(points), "--order", str(order), "--scheme", scheme,
                           "--stream", stream, "--text", "off"], cwd=work, capture_output=True, text=True)


for m, order, scheme, stream, recipe, steps in CASES:
    points = 2 ** (m + 1)
    name = f"N = {points}, order {order}, {scheme}, stream {stream}, {recipe[0]}"
    with tempfile.TemporaryDirectory() as work:
        account = write_deck(work, m, order, scheme, stream, recipe, 1e-3, 0)
        found = re.search(r"time-step limit (\S+) of", account)
        check(found is not None, f"{name}: the tool gives no limit: {account!r}")
        if found is None:
            continue
        limit = float(found.group(1))
        started = run(work, points, order, scheme, stream)
        printed = re.search(r"\(limit (\S+)\)", started.stderr)
        check(started.returncode == 0 and printed is not None and float(printed.group(1)) == limit,
              f"{name}: the simulator's start line does not print the tool's limit {limit!r}: {started.stderr!r}")
        below_above = [(0.99 * limit, False, steps), (1.01 * limit, True, steps)]
        if order == 1 and scheme == "rk4":
            below_above += [(limit, False, 0), (math.nextafter(limit, math.inf), True, 0)]
        for tref, refused, nstep in below_above:
            label = f"{name}, DT = {tref!r} ({tref / limit:.2f} of the limit)"
            warning = write_deck(work, m, order, scheme, stream, recipe, tref, nstep)
            with open(os.path.join(work, "fort.10")) as f:
                written = float(f.read().splitlines()[2].split()[1])
            check(written == tref, f"{label}: the deck holds TREF = {written!r}")
            check(("twolayer-deck: warning: DT" in warning and REFUSAL in warning) == refused, f"{label}: the tool said {warning!r}")
            done = run(work, points, order, scheme, stream)
            expected = (done.returncode != 0 and REFUSAL in done.stderr) if refused else done.returncode == 0
            check(expected, f"{label}: the simulator exited {done.returncode} with {done.stderr!r}")

    # The exponential scheme has no limit at order 1: the start line says so and any DT runs.
    if order == 1 and scheme == "rk4":
        with tempfile.TemporaryDirectory() as work:
            write_deck(work, m, 1, "etdrk4", stream, recipe, 100.0, 0)
            done = run(work, points, 1, "etdrk4", stream)
            check(done.returncode == 0 and "(limit none)" in done.stderr,
                  f"{name}: etdrk4 at order 1 with DT = 100: {done.returncode} {done.stderr!r}")

# -q silences the judgement, the simulator's own refusal of the time step included.
with tempfile.TemporaryDirectory() as work:
    quiet = subprocess.run([tool, "-q", "-m", "4", "--ndiv", "1", "--tref", "100", "-o", os.path.join(work, "fort.10"),
                            "flat"], capture_output=True, text=True)
    check(quiet.returncode == 0 and quiet.stderr == "", f"-q still judged the time step: {quiet.stderr!r}")

print("time_step_agreement_test.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
