#!/usr/bin/env python3
"""The filter as a rate: convergence in DT with the filter on, and what it removes per unit time.

The deck: 1024 points, layers 0.5 and 1.5 deep, density ratio 0.85, an interface packet (carrier 10,
amplitude 0.012) toward +x and a surface packet (carrier 8, amplitude 0.008) toward -x, both centred
at pi; order 3, the stream 0.035, the source off, `--window sponge`. 90 steps of DT0 = 0.9 of the
printed rk4 limit of the filter asked (the deck tool's judgement), then DT0/2, DT0/4, DT0/8 over the
same span; each against a run at DT0/64 of the same scheme and filter. The error is the largest
difference over the whole field of eta and of zeta at the end, and the ratio is the factor by which
a halving divides it (16 for a fourth-order scheme). etdrk4 is measured on the same steps as rk4,
or with --limit-of etdrk4 from 0.9 of its own limit (a span of about 40).

Also prints the rate filter's damping per unit time at 0.5, 0.7 and 0.9 of the cut and at the cut,
for the default cut N/4 on 1024 points with the stream 0.035.

    PYTHONPATH=python /usr/bin/python3 validation/rate_filter.py [--filter rate] [--cut 0]
        [--scheme rk4 etdrk4] [--halvings 3] [--limit-of rk4]

Takes a few minutes per scheme (the DT0/64 reference is 5760 steps at order 3).
"""

import argparse
import math
import pathlib
import re
import subprocess
import sys
import tempfile

import netCDF4
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import programs  # noqa: E402
from twolayer.simulator import command_options  # noqa: E402

POINTS, H1, H2, RHOR, STREAM, ORDER, STEPS = 1024, 0.5, 1.5, 0.85, 0.035, 3, 90
RECIPES = ["packet", "--on", "interface", "--carrier", "10", "--amplitude", "0.012", "--direction", "1",
           "packet", "--on", "surface", "--carrier", "8", "--amplitude", "0.008", "--direction", "-1"]


def deck(folder, span, steps, filter_shape, cut, scheme="rk4"):
    """Writes the deck into `folder`; returns the deck tool's printed limit of `scheme` for the filter."""
    m = int(math.log2(POINTS)) - 1
    done = subprocess.run([programs.deck_tool(), "-m", str(m), "--hupper", str(H1), "--hlower", str(H2), "--rhor",
                           str(RHOR), "--order", str(ORDER), "--stream", str(STREAM), "--filter", filter_shape,
                           "--filter-cut", str(cut), "--scheme", scheme, "--tref", repr(span), "--ndiv", str(steps), "--nstep", str(steps),
                           "-o", str(folder / "fort.10"), *RECIPES], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    return float(re.search(r"time-step limit ([0-9.eE+-]+)", done.stderr).group(1))


def run(span, steps, scheme, filter_shape, cut, work):
    """eta and zeta on the grid at the end of `steps` steps over `span`."""
    folder = pathlib.Path(tempfile.mkdtemp(dir=work))
    deck(folder, span, steps, filter_shape, cut)
    settings = {"points": POINTS, "order": ORDER, "stream": STREAM, "source_strength": 0.0, "window": "sponge",
                "scheme": scheme, "filter": filter_shape, "filter_cut": cut, "text": "off", "netcdf": "r.nc",
                "output_every": steps, "quiet": True}
    done = subprocess.run([programs.simulator(), *command_options(settings)], cwd=folder, capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    with netCDF4.Dataset(folder / "r.nc") as f:
        return np.array(f["eta"][-1]), np.array(f["zeta"][-1])


def damping_table():
    """The rate per unit time at fractions of the default cut N/4 on 1024 points (the profile of
    model/spectral_filter.hpp: a fifth of sqrt(k) + k U times the ramp)."""
    cut = POINTS / 4
    print(f"rate filter, cut {cut:g} on {POINTS} points, stream {STREAM}: damping per unit time")
    for q in (0.5, 0.6, 0.7, 0.8, 0.9, 1.0):
        u = min(max((q - 0.5) / 0.5, 0.0), 1.0)
        ramp = u ** 3 * (10 - 15 * u + 6 * u * u)
        k = q * cut
        nu = 0.2 * ramp * (math.sqrt(k) + k * STREAM)
        print(f"  |k|/kc {q:.1f}  k {k:6.1f}  nu {nu:8.4f}  kept after t = 1: {math.exp(-nu):.4f}"
              f"  after one wave period: {math.exp(-nu * 2 * math.pi / math.sqrt(k)):.4f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--filter", default="rate")
    parser.add_argument("--cut", type=float, default=0.0)
    parser.add_argument("--scheme", nargs="+", default=["rk4", "etdrk4"])
    parser.add_argument("--halvings", type=int, default=3)
    parser.add_argument("--limit-of", default="rk4", help="the scheme whose printed limit sets DT0")
    args = parser.parse_args()
    damping_table()
    work = tempfile.mkdtemp(prefix="rate-filter-")
    limit = deck(pathlib.Path(work), 1.0, 10, args.filter, args.cut, args.limit_of)
    dt0 = 0.9 * limit
    span = STEPS * dt0
    print(f"--filter {args.filter} --filter-cut {args.cut:g}: {args.limit_of} limit {limit:.6g}, DT0 {dt0:.6g}, "
          f"span {span:.6g}")
    for scheme in args.scheme:
        ref_eta, ref_zeta = run(span, STEPS * 64, scheme, args.filter, args.cut, work)
        errors = []
        for h in range(args.halvings + 1):
            eta, zeta = run(span, STEPS * 2 ** h, scheme, args.filter, args.cut, work)
            errors.append((np.max(np.abs(eta - ref_eta)), np.max(np.abs(zeta - ref_zeta))))
        print(f"{scheme}: max |eta| {np.max(np.abs(ref_eta)):.3g}, max |zeta| {np.max(np.abs(ref_zeta)):.3g}")
        for h, (e, z) in enumerate(errors):
            ratio = "" if h == 0 else f"   ratios {errors[h - 1][0] / e:6.2f} {errors[h - 1][1] / z:6.2f}"
            print(f"  DT0/{2 ** h:<2d} error eta {e:.3e} zeta {z:.3e}{ratio}")


if __name__ == "__main__":
    main()
