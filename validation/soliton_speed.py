#!/usr/bin/python3
"""An interfacial solitary wave travels at the speed of weakly nonlinear (Korteweg-de Vries) theory.

The deck tool's `soliton` recipe sets up a depression of amplitude a on the interface of a thin upper
layer (h1 = 0.05, h2 = 0.25, r = 0.95; a/h1 = -0.1, width lambda = 0.45 = 9 h1) as a linear one-way
wave; the run (256 points, window, stream and source off, 300 steps of 0.05) follows its trough. Its
speed, from a least-squares line through the trough's position (parabola through the three lowest
grid values), is compared with the KdV speed c0 + alpha (a/3 + level), where level = -a lambda/pi is
where the interface lies far from the trough once the recipe has removed the mean; the part
alpha a/3 that the wave's own amplitude adds is 4 % of c0 here.

Tolerance: KdV leaves out terms of relative size (a/h1)^2 = 1e-2 of c0, a quarter of alpha a/3; the
rigid-lid alpha misses the free surface's share, of order (1 - r) = 5 % of alpha. At orders 2 and 3
the speed must lie within 25 % of alpha a/3 of the KdV speed, and at least 50 % of alpha a/3 away
from the speed without the a/3 term (so the check fails if the nonlinear steepening is missing).

Usage: validation/soliton_speed.py BUILD_DIR [--check]    (a few seconds)
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
check = "--check" in sys.argv
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")
failures = []


def trough_positions(grid_rows, n):
    x = 2 * np.pi * np.arange(n) / n
    dx = 2 * np.pi / n
    positions = []
    for row in grid_rows:
        zeta = row[1::2]
        j = int(np.argmin(zeta))
        zm, z0, zp = zeta[(j - 1) % n], zeta[j], zeta[(j + 1) % n]
        shift = 0.5 * (zm - zp) / (zm - 2 * z0 + zp)
        positions.append(x[j] + shift * dx)
    return np.unwrap(np.array(positions), period=2 * np.pi)


def main():
    with tempfile.TemporaryDirectory() as work:
        made = subprocess.run([DECK, "-o", os.path.join(work, "fort.10"), "-m", "7", "--ndiv", "20", "--tref", "1",
                               "--nstep", "300", "--hupper", "0.05", "--hlower", "0.25", "--rhor", "0.95", "soliton",
                               "--amplitude", "-0.005", "--centre", "2"], capture_output=True, text=True, check=True)
        text = made.stderr
        c0 = float(text.split("long-wave speed c0 ")[1].split(",")[0])
        alpha = float(text.split("alpha ")[1].split(",")[0])
        level = float(text.split("level far from the crest ")[1].split(",")[0])
        kdv = float(text.split(", speed ")[1].split(";")[0])
        correction = alpha * -0.005 / 3
        without = c0 + alpha * level
        print(f"theory: c0 = {c0:.6g}, KdV speed = {kdv:.6g} (alpha a/3 = {correction:.3g}, alpha level = "
              f"{alpha * level:.3g})")
        for order in (2, 3):
            run = subprocess.run([TWOLAYER, "--points", "256", "--order", str(order), "--window", "off", "--stream",
                                  "0", "--source-strength", "0"], cwd=work, capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"order {order}: status {run.returncode} {run.stderr}")
                continue
            rows = np.loadtxt(os.path.join(work, "fort.16"), ndmin=2)
            t = 0.05 * np.arange(1, rows.shape[0] + 1)
            speed = np.polyfit(t, trough_positions(rows, 256), 1)[0]
            off = abs(speed - kdv) / abs(correction)
            away = abs(speed - without) / abs(correction)
            ok = off < 0.25 and away > 0.5
            print(f"order {order}: measured {speed:.6g}, KdV {kdv:.6g}: off by {off:.3f} of alpha a/3, "
                  f"{away:.2f} of it from the speed without the a/3 term ({'ok' if ok else 'FAILED'})")
            if not ok:
                failures.append(f"order {order}")
    print("soliton_speed.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
    return 1 if (check and failures) else 0


if __name__ == "__main__":
    sys.exit(main())
