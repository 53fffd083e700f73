#!/usr/bin/python3
"""Nonlinear validation: a deep-water Stokes wave travels at its nonlinear phase speed.

With RHOR = 1 and PSI = ZETA = 0 the two layers move as one fluid of depth HUPPER + HLOWER. A
regular wave of steepness k*a = 0.1 on deep water (k times the depth at least 10), started from the
third-order Stokes expansion, must travel at orders 3 and 5 (with the default low-pass filter) with the speed sqrt(g/k) * (1 + (ka)^2 / 2)
and at order 1 with the linear speed sqrt(g/k * tanh(k H)). The window and the forcing are off so
that the domain is plainly periodic.

The speed is measured from the phase of the first-harmonic coefficient of the surface elevation
(unit 11) at every step, by a least-squares line through the unwrapped phase over the whole run.
The energy of unit 12 (written with --energy) gives the relative energy drift.

Usage: validation/stokes_wave.py [path/to/twolayer] [--periods P] [--points N] [--scheme rk4|etdrk4]
                                [--steps-per-period S] [--check]
With --check the script exits non-zero when a figure falls outside its tolerance.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

STEEPNESS = 0.1       # k a
WAVENUMBER = 1        # one wavelength per 2*pi period
HUPPER, HLOWER = 5.0, 5.0   # k H = 10: deep water
STEPS_PER_PERIOD = 64

# Tolerances on the phase speed c (relative to sqrt(g/k) = 1):
# - order 1: the equations are linear, so the first harmonic turns by the Runge-Kutta phase per
#   step, slower than the exact one by (w dt)^4/120 = 7.7e-7 at 64 steps a period; the third-order
#   initial state also puts an O((ka)^2) part of the first harmonic into the wave travelling the other
#   way, whose beat a fit over 20 periods does not average out completely (a few 1e-6). 5e-6.
# - order 3: the Stokes speed has an unmodelled O((ka)^4) term (about 1e-4 with its coefficient) and
#   the third-order initial state carries O((ka)^3) free harmonics that beat with the bound wave;
#   5e-4, a tenth of the nonlinear correction (ka)^2/2 = 5e-3, so the check also fails if the
#   nonlinear terms are missing.
TOL_LINEAR = 5e-6
TOL_NONLINEAR = 5e-4
# The energy of unit 12 (1/2 of the integrals of eta^2 and phi*w over the period): any functional of
# a wave of permanent form is constant, so it changes only through the Runge-Kutta damping (about
# 1e-8 a step here) and the beat of the free harmonics of the third-order initial state, of
# relative size (ka)^2 (ka)^2 = 1e-4. Bound: 5e-4.
TOL_ENERGY = 5e-4
ENERGY = os.environ.get("STOKES_ENERGY", "1") == "1"


def write_deck(path, m, ndiv, nstep, tref):
    n = 2 ** (m + 1)
    k, a = WAVENUMBER, STEEPNESS / WAVENUMBER
    eps = STEEPNESS
    omega = math.sqrt(k) * (1.0 + 0.5 * eps * eps)
    x = 2.0 * math.pi * np.arange(n) / n
    theta = k * x
    eta = a * (np.cos(theta) + 0.5 * eps * np.cos(2 * theta) + 0.375 * eps * eps * np.cos(3 * theta))
    # Deep-water Stokes potential to third order: (w a / k) e^{kz} sin(theta), taken on z = eta.
    phi = omega * a / k * np.exp(k * eta) * np.sin(theta)
    with open(path, "w") as deck:
        deck.write(f"0 {m}\n{ndiv} {nstep}\n0 {tref!r}\n{HUPPER!r} {HLOWER!r} 1.0\n")
        for e, p in zip(eta, phi):
            deck.write(f"{float(e)!r} {float(p)!r} 0 0 0\n")


def run(exe, order, points, periods, workdir, scheme="rk4", steps_per_period=STEPS_PER_PERIOD):
    m = int(math.log2(points)) - 1
    period = 2.0 * math.pi / math.sqrt(WAVENUMBER)
    nstep = periods * steps_per_period
    tref = period
    ndiv = steps_per_period
    os.makedirs(workdir, exist_ok=True)
    write_deck(os.path.join(workdir, "fort.10"), m, ndiv, nstep, tref)
    cmd = [exe, "--order", str(order), "--points", str(points), "--window", "off", "--stream", "0",
           "--source-strength", "0", "--scheme", scheme] + (["--energy"] if ENERGY else [])
    subprocess.run(cmd, cwd=workdir, check=True, stdout=subprocess.DEVNULL)
    dt = tref / ndiv
    with open(os.path.join(workdir, "fort.11")) as f:
        f.readline()
        phases = []
        for line in f:
            first = line.split()[WAVENUMBER]
            re, im = (float(v) for v in first.strip("()").split(","))
            phases.append(math.atan2(im, re))
    phase = np.unwrap(np.array(phases))
    t = dt * np.arange(len(phase))
    omega = -np.polyfit(t, phase, 1)[0]
    # Unit 12: TIME, mass, flux, energy in fixed fields of 15 characters without separators.
    drift = 0.0
    if ENERGY:
        with open(os.path.join(workdir, "fort.12")) as f:
            etot = np.array([float(line[45:60]) for line in f if line.strip()])
        drift = float(np.max(np.abs(etot - etot[0])) / abs(etot[0]))
    return omega / WAVENUMBER, drift


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("exe", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build", "app",
                                                                "twolayer"))
    parser.add_argument("--periods", type=int, default=20)
    parser.add_argument("--points", type=int, default=64)
    parser.add_argument("--scheme", default="rk4", choices=["rk4", "etdrk4"])
    parser.add_argument("--steps-per-period", type=int, default=STEPS_PER_PERIOD)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)

    linear_speed = math.sqrt(math.tanh(WAVENUMBER * (HUPPER + HLOWER)) / WAVENUMBER)
    stokes_speed = (1.0 + 0.5 * STEEPNESS ** 2) / math.sqrt(WAVENUMBER)
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for order, expected, tol in ((1, linear_speed, TOL_LINEAR), (3, stokes_speed, TOL_NONLINEAR),
                                     (5, stokes_speed, TOL_NONLINEAR)):
            speed, drift = run(exe, order, args.points, args.periods, os.path.join(tmp, f"order{order}"), args.scheme,
                               args.steps_per_period)
            err = abs(speed - expected)
            passed = err <= tol and drift <= TOL_ENERGY
            ok &= passed
            print(f"order {order}, {args.scheme}, {args.steps_per_period} steps a period: N = {args.points}, "
                  f"{args.periods} periods, phase speed {speed:.7f}, "
                  f"expected {expected:.7f}, error {err:.2e} (tolerance {tol:.0e}), "
                  f"energy drift {drift:.2e} (bound {TOL_ENERGY:.0e}) {'ok' if passed else 'FAILED'}")
    if args.check and not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
