"""A packet deck travels the way it was set up to, at the linear group velocity.

Usage: python3 packet_travel_test.py TWOLAYER_DECK TWOLAYER

Each case writes a packet deck on a 256-point grid (m = 7), runs the simulator without stream,
source or window (so the order-1 run is the free linear evolution), and follows the centre of the
packet: the circular mean of the squared elevation of the carrying boundary, arg sum eta^2 e^{ix}.
Its displacement is checked
  - against the exact one-way linear evolution of the deck's own elevation, computed here from the
    two-layer dispersion relation: within 5e-4 (the phase error of Runge-Kutta steps with omega DT
    <= 0.16 stays far below it);
  - against c_g(k0) t at the carrier wavenumber: within 10 %, the spread of c_g over the packet's
    spectrum ((3/8) (dk / k0)^2 for deep-water-like branches, with dk = 1 / (width sqrt 2)).
A packet whose potentials did not make it travel one way would split and stay put on average; one
set up the wrong way would move backward.
"""

import cmath
import math
import os
import subprocess
import sys
import tempfile

deck_tool, simulator = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SCHEME = sys.argv[3] if len(sys.argv) > 3 else "rk4"
# To t = 10: DT = 0.05 for the classical scheme; the exponential one takes steps ten times longer.
M, N, NDIV, NSTEP = (7, 256, 20, 200) if SCHEME == "rk4" else (7, 256, 2, 20)
DT = 1.0 / NDIV
failures = []


def omega(k, h1, h2, r, branch):
    """Roots of omega^4 (r + C1 C2) - omega^2 k (C1 + C2) + (1 - r) k^2 = 0, Ci = coth(k hi)."""
    k = abs(k)
    if k == 0:
        return 0.0
    c1, c2 = 1 / math.tanh(k * h1), 1 / math.tanh(k * h2)
    a, b, q = r + c1 * c2, k * (c1 + c2), (1 - r) * k * k
    big = (b + math.sqrt(b * b - 4 * a * q)) / (2 * a)
    return math.sqrt(big if branch == "surface" else q / (a * big))


def centre(values):
    s = sum(v * v * cmath.exp(2j * math.pi * n / N) for n, v in enumerate(values))
    return cmath.phase(s)


def wrapped(d):
    return (d + math.pi) % (2 * math.pi) - math.pi


def run_case(work, branch, direction, carrier, width, x0, h1, h2, r):
    label = f"{branch} packet k0 = {carrier} toward {'+' if direction > 0 else '-'}x (r = {r})"
    subprocess.run([deck_tool, "-q", "-m", str(M), "--ndiv", str(NDIV), "--nstep", str(NSTEP),
                    "--hupper", str(h1), "--hlower", str(h2), "--rhor", str(r), "-o", os.path.join(work, "fort.10"),
                    "packet", "--on", branch, "--direction", str(direction), "-k", str(carrier), "-w", str(width),
                    "-x", str(x0)], check=True)
    subprocess.run([simulator, "--points", str(N), "--stream", "0", "--source-strength", "0", "--window", "off",
                    "--scheme", SCHEME],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)

    column = 0 if branch == "surface" else 2
    with open(os.path.join(work, "fort.10")) as f:
        own = [float(line.split()[column]) for line in f.read().splitlines()[4:4 + N]]
    with open(os.path.join(work, "fort.16")) as f:
        last = f.read().split()[-2 * N:]
    final = [float(v) for v in last[(0 if branch == "surface" else 1)::2]]

    # Fourier coefficients of the deck's elevation, then the centre of sum_j c_j c_{-1-j} e^{-i(W_j + W_{-1-j}) t}:
    # the only products of two kept waves that contribute to sum eta^2 e^{ix}.
    kmax = N // 4
    coeff = {k: sum(v * cmath.exp(-2j * math.pi * k * n / N) for n, v in enumerate(own)) / N
             for k in range(-kmax, kmax + 1)}
    t = NSTEP * DT

    def big_omega(k):
        return direction * math.copysign(1.0, k) * omega(k, h1, h2, r, branch) if k else 0.0

    predicted = cmath.phase(sum(coeff[j] * coeff[-1 - j] * cmath.exp(-1j * (big_omega(j) + big_omega(-1 - j)) * t)
                                for j in range(-kmax, kmax)))
    start = centre(own)
    moved = wrapped(centre(final) - start)
    linear = wrapped(predicted - start)
    h = 1e-5 * carrier
    cg = (omega(carrier + h, h1, h2, r, branch) - omega(carrier - h, h1, h2, r, branch)) / (2 * h)
    group = direction * cg * t
    print(f"{label}: centre moved {moved:+.5f}; linear evolution {linear:+.5f}; c_g t = {group:+.5f}")
    if abs(moved - linear) > 5e-4:
        failures.append(f"{label}: moved {moved:.5f}, linear theory says {linear:.5f}")
    if abs(moved - group) > 0.1 * abs(group):
        failures.append(f"{label}: moved {moved:.5f}, not within 10 % of c_g t = {group:.5f}")


with tempfile.TemporaryDirectory() as work:
    run_case(work, "surface", 1, 10, 0.5, 2.0, 1.0, 2.0, 0.9)
    run_case(work, "surface", -1, 6, 0.6, 4.0, 0.5, 1.0, 0.8)
    run_case(work, "interface", -1, 5, 0.5, 4.0, 1.0, 2.0, 0.5)
    run_case(work, "interface", 1, 4, 0.6, 2.0, 1.0, 2.0, 0.9)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
