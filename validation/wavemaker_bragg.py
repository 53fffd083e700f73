#!/usr/bin/env python3
"""Bragg reflection of a steady train from the wavemaker by a patch of bottom ripples.

The scene of validation/ripple_reflection.py (layers h1 = 0.1, h2 = 0.15, RHOR = 0.9; ripples of
k 24, amplitude 0.02, a Gaussian patch of width 0.35 about x = pi) with, in place of the packet, a
steady interface train of k = 12 (the ripples' Bragg wavenumber) and amplitude 0.005 from the
wavemaker's zone about x = 1.2, the sponge at the ends (peak rate 0.25, half the train's frequency),
2048 points, DT 1/17, to t = 140. Between the zone and the patch (x in (2.0, 2.5)) the interface is
split at k = 12 into the waves toward +x and toward -x by the branch's kinematics, every 5 time
units; the reflection coefficient |R| is the ratio, and |R|^2 the reflected share of the energy
flux (the same group speed both ways), printed for the last records (steady once the reflected
train is back: t >= 100) at orders 2 and 4, with the flat bottom's ratio beside (the zone's and the
sponge's own reflection). Last, the mean steady |R|^2 and the share of its energy that a packet
(validation/ripple_reflection.py's, width 0.4) would send back by first-order Bragg theory (R
follows the patch's spectrum at twice the wavenumber): |R|^2 sqrt(w_p^2/(w_p^2 + 4 w^2)).

    PYTHONPATH=python /usr/bin/python3 validation/wavemaker_bragg.py

Takes a few minutes.
"""

import pathlib
import sys
import tempfile

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import recipes  # noqa: E402

from interface_trains import interface_split, run_netcdf  # noqa: E402

H1, H2, RHOR, K = 0.1, 0.15, 0.9, 12.0
T_END, NDIV = 140.0, 17


def run(order, ripples, work):
    folder = pathlib.Path(tempfile.mkdtemp(dir=work))
    bottom = [recipes.ripple(wavenumber=24, amplitude=0.02, patch_width=0.35, centre=np.pi)] if ripples else [recipes.flat()]
    steps = int(T_END * NDIV)
    deck = recipes.deck(*bottom, m=10, ndiv=NDIV, nstep=steps, tref=1.0, hupper=H1, hlower=H2, rhor=RHOR)
    deck.write(folder / "fort.10")
    settings = {"points": 2048, "order": order, "stream": 0.0, "source_strength": 0.0, "window": "sponge",
                "sponge_rate": 0.25, "wavemaker": f"interface:{K:g}:0.005", "wavemaker_x": 1.2, "output_interval": 5.0}
    return run_netcdf(folder, settings)


def ratio(x, zeta, psi, window=(2.0, 2.5)):
    right, left = interface_split(x, zeta, psi, K, H1, H2, RHOR, window)
    return right, left / right


def main():
    work = tempfile.mkdtemp(prefix="wavemaker-bragg-")
    # First-order Bragg theory: R(k) follows the ripple patch's spectrum at 2k, |R|^2 ~ exp(-4 w^2 (k - 12)^2)
    # (w = 0.35); the packet's energy spectrum is exp(-w_p^2 (k - 12)^2) (w_p = 0.4): the packet sends
    # back |R(12)|^2 sqrt(w_p^2/(w_p^2 + 4 w^2)) of its energy.
    share = np.sqrt(0.4**2 / (0.4**2 + 4 * 0.35**2))
    print("order  bottom    t      +x amplitude  |R|      |R|^2")
    summary = []
    for order in (2, 4):
        for ripples in (True, False):
            times, x, zeta, psi = run(order, ripples, work)
            steady = []
            for i in range(len(times)):
                if times[i] >= 100.0 - 1e-9:
                    right, r = ratio(x, zeta[i], psi[i])
                    print(f"{order:5d}  {'ripples' if ripples else 'flat':8s} {times[i]:5.0f}  {right:.6f}      "
                          f"{r:.4f}   {r * r:.5f}")
                    if times[i] >= 110.0 - 1e-9:
                        steady.append(r * r)
            if ripples:
                summary.append((order, np.mean(steady), np.std(steady)))
    for order, mean, spread in summary:
        print(f"order {order}: steady |R|^2 = {mean:.5f} (+- {spread:.5f} over t in [110, 140]); a packet of width 0.4 "
              f"would send back {mean * share:.4e} of its energy (validation/ripple_reflection.py measures it)")


if __name__ == "__main__":
    main()
