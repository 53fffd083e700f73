#!/usr/bin/env python3
"""The absorbing layers of --window sponge: convergence in DT, and how much they reflect.

The scene is the example's (layers 1 and 2 deep, density ratio 0.8, the stream 0.035, the source
off) on 512 points, with the example's packets sent toward the layer at x = 0 (direction -x):
  - convergence: the surface packet (k = 10, width 0.4, amplitude 0.01) from x = 1.6 runs into the
    layer by t = 6; the surface at t = 6 against a classical run at DT = 0.001 (largest error over
    the grid relative to the packet's height), for DT = 0.08 .. 0.01 and both schemes, with the
    ratio per halving of DT;
  - reflection: each packet (surface as above, interface k = 8, width 0.5, amplitude 0.02) from
    x = 2.2 runs through the layer; the field is split into right- and left-going parts by the
    linear kinematics of its branch (for each k > 0, R = (a + i omega b / g)/2 with a the
    elevation, b its potential, g 1 for the surface and 1 - RHOR for the interface, omega the
    branch's frequency), and the reflected energy is the right-going energy at the end less that of
    the same run with the layers off, over the incident (left-going) energy at the start.

    PYTHONPATH=python /usr/bin/python3 validation/sponge.py [--width 1] [--rate 1] [--order 1]

Takes a minute or so.
"""

import argparse
import math
import pathlib
import subprocess
import sys
import tempfile

import netCDF4
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import Deck, linear, programs  # noqa: E402
from twolayer.simulator import command_options  # noqa: E402

H1, H2, RHOR, STREAM, POINTS = 1.0, 2.0, 0.8, 0.035, 512
SURFACE = ["packet", "--on", "surface", "--direction", "-1", "--carrier", "10", "--width", "0.4", "--amplitude", "0.01"]
INTERFACE = ["packet", "--on", "interface", "--direction", "-1", "--carrier", "8", "--width", "0.5", "--amplitude",
             "0.02"]


def run(recipe, centre, t_end, steps, options, work):
    """The grid values (eta, phi, zeta, psi) at t = 0 and at t_end."""
    folder = pathlib.Path(tempfile.mkdtemp(dir=work))
    deck = Deck.from_recipes(recipe + ["--centre", str(centre)], m=int(math.log2(POINTS)) - 1, hupper=H1, hlower=H2,
                             rhor=RHOR, tref=t_end, ndiv=steps, nstep=steps)
    deck.write(folder / "fort.10")
    settings = {"points": POINTS, "stream": STREAM, "source_strength": 0.0, "text": "off", "netcdf": "r.nc",
                "netcdf_fields": "potentials", "output_every": steps, "quiet": True, **options}
    done = subprocess.run([programs.simulator(), *command_options(settings)], cwd=folder, capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    with netCDF4.Dataset(folder / "r.nc") as f:
        return [np.array([f[v][i] for v in ("eta", "phi", "zeta", "psi")]) for i in (0, -1)]


def split(fields, branch):
    """Right- and left-going energies (sums of |R_k|^2, |L_k|^2 over k > 0) of one branch."""
    a, b = (fields[0], fields[1]) if branch == linear.SURFACE else (fields[2], fields[3])
    g = 1.0 if branch == linear.SURFACE else 1.0 - RHOR
    A, B = np.fft.rfft(a) / POINTS, np.fft.rfft(b) / POINTS
    k = np.arange(len(A), dtype=float)
    omega = np.zeros_like(k)
    omega[1:] = linear.frequency(k[1:], H1, H2, RHOR, branch)
    right = 0.5 * (A + 1j * omega * B / g)
    left = 0.5 * (A - 1j * omega * B / g)
    return float(np.sum(np.abs(right[1:]) ** 2)), float(np.sum(np.abs(left[1:]) ** 2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=float, default=1.0)
    parser.add_argument("--rate", type=float, default=1.0)
    parser.add_argument("--order", type=int, default=1)
    args = parser.parse_args()
    sponge = {"window": "sponge", "sponge_width": args.width, "sponge_rate": args.rate, "order": args.order}
    work = tempfile.mkdtemp(prefix="sponge-")

    t_end = 6.0
    _, reference = run(SURFACE, 1.6, t_end, 6000, {**sponge, "scheme": "rk4"}, work)
    height = float(np.max(np.abs(reference[0])))
    print(f"sponge width {args.width}, peak rate {args.rate}, order {args.order}, {POINTS} points")
    print(f"convergence: surface packet into the layer, eta at t = {t_end} against rk4 at DT = 0.001")
    for scheme in ("rk4", "etdrk4"):
        errors = []
        for steps in (75, 150, 300, 600):
            _, end = run(SURFACE, 1.6, t_end, steps, {**sponge, "scheme": scheme}, work)
            errors.append(float(np.max(np.abs(end[0] - reference[0]))) / height)
        ratios = " ".join(f"{errors[i] / errors[i + 1]:.1f}" for i in range(len(errors) - 1))
        print(f"  {scheme:7}: DT 0.08 0.04 0.02 0.01: errors " + " ".join(f"{e:.2e}" for e in errors) +
              f"; ratios {ratios}")

    print("reflection: packet from x = 2.2 through the layer at x = 0")
    for name, recipe, branch, t_end, steps in (("surface", SURFACE, linear.SURFACE, 14.0, 280),
                                               ("interface", INTERFACE, linear.INTERFACE, 40.0, 800)):
        start, end = run(recipe, 2.2, t_end, steps, sponge, work)
        _, free_end = run(recipe, 2.2, t_end, steps, {"window": "off", "order": args.order}, work)
        right0, left0 = split(start, branch)
        right, _ = split(end, branch)
        right_free, _ = split(free_end, branch)
        print(f"  {name:9}: incident {left0:.3e}, right-going at start {right0 / left0:.1e} of it; at t = {t_end}: "
              f"{right / left0:.2e} with the layers, {right_free / left0:.2e} without: reflected "
              f"{(right - right_free) / left0:.2e} of the incident energy")


if __name__ == "__main__":
    main()
