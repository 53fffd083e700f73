#!/usr/bin/python3
"""How far the expansion about the still bottom level carries a bottom: the reflection of an interface
packet from ridges and ripple patches at orders 2 to 5 (docs/nonlinear.md, "The bottom's reach, judged by what
converges").

Two layers h1 = 0.1 over h2 = 0.15, r = 0.9; an interface packet (carrier k = 12, amplitude 0.01, envelope
width 0.4) starts at x = pi - 1.6 travelling toward +x, over a bottom feature at x = pi. Window, stream and
source are off, so the domain is plainly periodic and the packet meets the feature once. After the time the
packet's group needs to pass it and leave by 1.6 (77 time units: 770 steps of 0.1, of 0.05 above 2048
points), the final state is split mode by mode into the four one-way waves of linear theory over the flat
bottom (per mode, the order-1 map d/dt (eta, zeta) = K (phi, psi), d/dt (phi, psi) = -diag(1, 1 - r)
(eta, zeta); python/twolayer/linear.py), and the reflection is the energy of the left-going interface waves
in the carrier's band 6 <= |k| <= 18 over that of the initial right-going ones. The same packet over a flat
bottom gives the floor (the bottom's effect is measured above it). For each bottom the script prints the
reflection at orders 2-5, its relative changes from order 3 to 4 and 4 to 5, the orders at which the run
warned that the bottom's effect has not converged, and the deck tool's judgement (the order from which it
converges, or that it diverges). Then the deck tool's judgement of the example's ripple patch (k 16, width
0.4, under h1 = 1, h2 = 2) and of a ripple over the whole period at several k a, whose runs
docs/nonlinear.md describes.

Usage: validation/bottom_reach.py BUILD_DIR [--points N] [--named]   (N = 1024 by default; --named runs only
the two named cases, for the comparison with 4096 points). A few minutes on one core at 1024 points.
"""

import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import netCDF4

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
from twolayer import linear  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else "build")
points = int(sys.argv[sys.argv.index("--points") + 1]) if "--points" in sys.argv else 1024
named_only = "--named" in sys.argv
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")

H1, H2, R = 0.1, 0.15, 0.9
CARRIER, BAND = 12.0, (6.0, 18.0)
# DT = 0.1 (0.05 above 2048 points, under the time-step limit of a band up to N/4); to time 77.
NDIV = 10 if points <= 2048 else 20
NSTEP = 77 * NDIV
LAYERS = ["--hupper", str(H1), "--hlower", str(H2), "--rhor", str(R), "--nstep", str(NSTEP), "--ndiv", str(NDIV)]
PACKET = ["packet", "--on", "interface", "--direction", "1", "--carrier", str(CARRIER), "--width", "0.4",
          "--centre", str(np.pi - 1.6), "--amplitude", "0.01"]
RUN = ["--window", "off", "--stream", "0", "--source-strength", "0", "--quiet"]


def ridge(height, width):
    return ["ridge", "--amplitude", str(height), "--width", str(width), "--centre", str(np.pi)]


def patch(k, amplitude, width=0.3):
    return ["ripple", "--wavenumber", str(k), "--amplitude", str(amplitude), "--centre", str(np.pi),
            "--patch-width", str(width)]


CASES = [("flat", []),
         ("ridge 0.075, width 0.1 (named)", ridge(0.075, 0.1)),
         ("patch k 24, a 0.02 (named)", patch(24, 0.02))]
if not named_only:
    CASES += [("ridge 0.0375, width 0.1", ridge(0.0375, 0.1)),
              ("ridge 0.1, width 0.1", ridge(0.1, 0.1)),
              ("ridge 0.0375, width 0.2", ridge(0.0375, 0.2)),
              ("ridge 0.075, width 0.2", ridge(0.075, 0.2)),
              ("ridge 0.1, width 0.2", ridge(0.1, 0.2)),
              ("ridge 0.075, width 0.4", ridge(0.075, 0.4)),
              ("ridge 0.02, width 0.05", ridge(0.02, 0.05)),
              ("ridge 0.04, width 0.05", ridge(0.04, 0.05)),
              ("patch k 24, a 0.01", patch(24, 0.01)),
              ("patch k 24, a 0.03", patch(24, 0.03)),
              ("patch k 24, a 0.04", patch(24, 0.04)),
              ("patch k 12, a 0.04", patch(12, 0.04)),
              ("patch k 12, a 0.06", patch(12, 0.06))]


def coupling(k):
    return linear._coupling(k, H1, H2, R)


def interface_parts(eta, phi, zeta, psi):
    """Right- and left-going interface-branch energy per mode (arrays over the FFT's wavenumbers)."""
    n = len(eta)
    spectra = [np.fft.fft(f) / n for f in (eta, phi, zeta, psi)]
    k = np.fft.fftfreq(n, 1.0 / n)
    right = np.zeros(n)
    left = np.zeros(n)
    for i in range(1, n // 4 + 1):
        for idx in (i, n - i):
            k11, k12, k21, k22 = coupling(k[idx])
            K = np.array([[k11, k12], [k21, k22]])
            G = np.diag([1.0, 1.0 - R])
            M = K @ G
            w2, vr = np.linalg.eig(M)
            w2l, vl = np.linalg.eig(M.T)
            b = int(np.argmin(w2.real))  # the interface branch is the slower one
            v = vr[:, b].real
            u = vl[:, int(np.argmin(w2l.real))].real
            omega = np.sqrt(w2[b].real)
            X = np.array([spectra[0][idx], spectra[2][idx]])
            Y = np.array([spectra[1][idx], spectra[3][idx]])
            a = u @ X / (u @ v)
            p = u @ (K @ Y) / (u @ v)
            plus, minus = 0.5 * (a + 1j * p / omega), 0.5 * (a - 1j * p / omega)
            weight = v @ G @ v
            # Time dependence e^{-i omega t}: at k > 0 the plus part travels toward +x.
            going_right, going_left = (plus, minus) if k[idx] > 0 else (minus, plus)
            right[idx] = weight * abs(going_right) ** 2
            left[idx] = weight * abs(going_left) ** 2
    return k, right, left


def run(work, order, bottom):
    os.makedirs(work, exist_ok=True)
    m = int(np.log2(points)) - 1
    deck = subprocess.run([DECK, "-o", os.path.join(work, "fort.10"), "-m", str(m)] + LAYERS + PACKET + bottom,
                          check=True, capture_output=True, text=True)
    nc = os.path.join(work, "run.nc")
    r = subprocess.run([TWOLAYER, "--points", str(points), "--order", str(order), "--netcdf", nc, "--text", "off",
                        "--netcdf-fields", "potentials", "--output-every", str(NSTEP)] + RUN,
                       cwd=work, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{work}: status {r.returncode}: {r.stderr.strip()[:300]}")
    with netCDF4.Dataset(nc) as f:
        fields = [np.asarray(f[v][-1]) for v in ("eta", "phi", "zeta", "psi")]
        t = float(f["time"][-1])
    return fields, t, deck.stderr + r.stderr


def main():
    with tempfile.TemporaryDirectory() as tmp:
        # The incident energy from the deck itself (the order does not matter at time 0).
        m = int(np.log2(points)) - 1
        subprocess.run([DECK, "-o", os.path.join(tmp, "fort.10"), "-m", str(m)] + LAYERS + PACKET, check=True,
                       capture_output=True)
        rows = np.loadtxt(os.path.join(tmp, "fort.10"), skiprows=4)
        k, right0, left0 = interface_parts(rows[:, 0], rows[:, 1], rows[:, 2], rows[:, 3])
        band = (np.abs(k) >= BAND[0]) & (np.abs(k) <= BAND[1])
        incident = right0[band].sum()
        print(f"{points} points; incident interface energy in the band {incident:.4e}, left-going at start "
              f"{left0[band].sum() / incident:.1e} of it")
        floor = {}
        print(f"{'bottom':32s} {'R order 2':>10s} {'3':>10s} {'4':>10s} {'5':>10s} {'3->4':>8s} {'4->5':>8s}  "
              "warned at / deck tool")
        for name, bottom in CASES:
            reflections, warned, advice = [], [], ""
            for order in (2, 3, 4, 5):
                fields, t, err = run(os.path.join(tmp, f"{len(reflections)}"), order, bottom)
                _, _, left = interface_parts(*fields)
                value = left[band].sum() / incident
                if name == "flat":
                    floor[order] = value
                reflections.append(value - floor[order] if name != "flat" else value)
                if "twolayer: warning: at order" in err or "twolayer: warning: the bottom's expansion" in err:
                    warned.append(str(order))
                found = re.search(r"(from order \d+ on|order \d+ or more converges|no order up to \d+|diverges)", err)
                rate = re.search(r"factor ([0-9.e+-]+) per order", err)
                if found and order == 2:
                    advice = found.group(1) + (f" (terms x{rate.group(1)} per order)" if rate else "")
            changes = [abs(reflections[i + 1] - reflections[i]) / max(abs(reflections[i + 1]), 1e-300)
                       for i in (1, 2)]
            print(f"{name:32s} " + " ".join(f"{x:10.3e}" for x in reflections) +
                  " " + " ".join(f"{c:8.1e}" for c in changes) + f"  {','.join(warned) or '-'} / {advice or '-'}",
                  flush=True)

    print("The deck tool on the example's layers (h1 1, h2 2, r 0.8), k 16:")
    for ka in (0.8, 1.0, 1.2, 1.6, 3.2):
        for label, extra in (("patch", ["--centre", "3.1", "--patch-width", "0.4"]), ("whole period", [])):
            r = subprocess.run([DECK, "-o", os.devnull, "-m", str(int(np.log2(points)) - 1), "--hupper", "1",
                                "--hlower", "2", "--rhor", "0.8", "ripple", "-k", "16", "-a", str(ka / 16)] + extra,
                               capture_output=True, text=True, check=True)
            rate = re.search(r"factor ([0-9.e+-]+) per order", r.stderr)
            found = re.search(r"(from order \d+ on|order \d+ or more converges|no order up to \d+|diverges)", r.stderr)
            print(f"  k a {ka:4.1f} {label:13s}: terms x{rate.group(1) if rate else '-'} per order, "
                  f"{found.group(1) if found else 'converged at order 2'}")

if __name__ == "__main__":
    main()
