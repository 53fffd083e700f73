#!/usr/bin/env python3
"""How much the absorbing layers of --window sponge reflect, by wavelength and layer width.

The scene of validation/sponge.py (layers 1 and 2 deep, density ratio 0.8, 512 points, order 1, the
source off) without the stream, so that the waves' own speed alone carries them into the layer. A
packet (Gaussian envelope of standard deviation 0.5) of carrier k starts at x = pi heading toward
-x, into the layer at x = 0, and runs until its front has crossed the layer twice at its group
speed; the field is split into right- and left-going parts by the linear kinematics of its branch
(validation/sponge.py's split), and the reflection is the right-going energy at the end over the
left-going energy at the start (at order 1 without layers nothing turns back).

    PYTHONPATH=python /usr/bin/python3 validation/sponge_reflection.py [--rate 1]

Prints the table of docs/time-stepping.md. Takes a few minutes.
"""

import argparse
import math
import pathlib
import sys
import tempfile

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
import sponge  # noqa: E402
from twolayer import linear  # noqa: E402

WIDTHS = (0.3, 0.5, 1.0, 2.0)
CASES = (("surface", linear.SURFACE, (2, 4, 10)), ("interface", linear.INTERFACE, (3, 6, 10)))


def group_speed(k, branch):
    dk = 1e-4 * k
    w = linear.frequency(np.array([k - dk, k + dk]), sponge.H1, sponge.H2, sponge.RHOR, branch)
    return float((w[1] - w[0]) / (2 * dk))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=float, default=1.0)
    args = parser.parse_args()
    sponge.STREAM = 0.0
    work = tempfile.mkdtemp(prefix="sponge-reflection-")
    print(f"reflected share of the incident energy, peak rate {args.rate}, order 1, {sponge.POINTS} points")
    print("| branch | k | wavelength | " + " | ".join(f"width {w}" for w in WIDTHS) + " |")
    print("|---|---|---|" + "---|" * len(WIDTHS))
    for name, branch, carriers in CASES:
        for k in carriers:
            omega = float(linear.frequency(np.array([float(k)]), sponge.H1, sponge.H2, sponge.RHOR, branch)[0])
            row = []
            for width in WIDTHS:
                t_end = (math.pi + 2.0 * width + 1.5) / group_speed(k, branch)
                dt = min(0.05, 0.3 / omega)
                steps = int(math.ceil(t_end / dt))
                recipe = ["packet", "--on", name, "--direction", "-1", "--carrier", str(k), "--width", "0.5",
                          "--amplitude", "0.01" if branch == linear.SURFACE else "0.02"]
                options = {"window": "sponge", "sponge_width": width, "sponge_rate": args.rate, "order": 1,
                           "scheme": "etdrk4"}
                start, end = sponge.run(recipe, math.pi, steps * dt, steps, options, work)
                _, left0 = sponge.split(start, branch)
                right, _ = sponge.split(end, branch)
                row.append(right / left0)
            print(f"| {name} | {k} | {2 * math.pi / k:.2f} | " + " | ".join(f"{r:.1e}" for r in row) + " |",
                  flush=True)


if __name__ == "__main__":
    main()
