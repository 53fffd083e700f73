#!/usr/bin/python3
"""Oblique class I Bragg resonance on the plane: a surface wave over oblique bottom ripples drives
the internal wave of the sum wave vector when that one is free.

A surface wave of wave vector k_s = (2, 0) runs over ripples of wave vector k_b = (-5, 6) on a
square period. Their product at the bottom forces the wave vector k_i = k_s + k_b = (-3, 6), which
points in a third direction; the density ratio is chosen so that the interface branch's frequency at
|k_i| equals the surface wave's (h1 = 0.5, h2 = 1, r from the dispersion relation), so the internal
wave of k_i grows linearly in time. Beside it, ripples of (-5, 3) force (-3, 3), off resonance:
nothing grows there.

Second-order theory, mode by mode: the no-flux condition on z = -h1 - h2 + beta, moved to the mean
bottom, gives the bottom datum d(phi_l)/dz = grad(beta).grad(phi_l) - beta d2(phi_l)/dz2, whose
coefficient at k_i is D = -(k_s . k_i) beta(k_b) Phi_b(k_s), Phi_b the surface wave's lower-layer
potential on the bottom. A bottom flux D raises the surface and interface velocities of mode k_i by
D / (c1 c2 det) and D / (c2 det) (c = cosh(|k| h), t = tanh(|k| h), det = 1 + r t1 t2), a forcing f of
the linear system dy/dt = L y of y = (eta, phi, zeta, psi) at k_i. With f at the frequency of the
internal eigenvector v (left eigenvector u), y = c(t) v e^{-i w t} grows at dc/dt = u^H f / u^H v.
The run: order 2, 128 x 64 points, 800 steps of 0.05 (about nine wave periods), no forcing or
absorption. Its records (with the potentials) are projected on u at k_i and demodulated, and a
least-squares line gives the growth rate.

Tolerance: the theory leaves out the waves' own quadratic terms (none falls on k_i) and the
detuning that the surface wave's second-order frequency correction (a k_s)^2 = 4e-4 brings; the
growth over the run is linear to 1 %. The check asks 3 % at resonance; off resonance, a
demodulated amplitude within the bound 2 |f| / dw of a response detuned by dw, and below a fifth
of what the same forcing would have grown to at resonance.

Usage: validation/oblique_bragg.py BUILD_DIR [--check]    (half a minute)
"""

import math
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))

from twolayer import linear, open_run, plane  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
check = "--check" in sys.argv
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")
H1, H2 = 0.5, 1.0
NX, NY = 128, 64
DT, STEPS, EVERY = 0.05, 800, 10
K_S = (2, 0)
A_S, B = 0.01, 0.02


def resonant_density_ratio(ks, ki):
    """r with the interface branch's frequency at |ki| equal to the surface branch's at |ks|."""
    lo, hi = 0.5, 0.999
    for _ in range(200):
        r = 0.5 * (lo + hi)
        gap = linear.frequency(ki, H1, H2, r, linear.INTERFACE) - linear.frequency(ks, H1, H2, r)
        lo, hi = (r, hi) if gap > 0 else (lo, r)
    return 0.5 * (lo + hi)


def coupling(k, r):
    """The order-1 vertical velocities per unit potential, and the bottom flux's share, at |k|."""
    t1, t2 = math.tanh(k * H1), math.tanh(k * H2)
    c1, c2 = math.cosh(k * H1), math.cosh(k * H2)
    det = 1.0 + r * t1 * t2
    L = np.array([[0, k * (t1 + r * t2 / (c1 * c1 * det)), 0, k * t2 / (c1 * det)],
                  [-1, 0, 0, 0],
                  [0, k * r * t2 / (c1 * det), 0, k * t2 / det],
                  [0, 0, -(1 - r), 0]], dtype=complex)
    bottom_flux = np.array([1.0 / (c1 * c2 * det), 0.0, 1.0 / (c2 * det), 0.0])
    # The lower layer's potential on the bottom per unit (phi, psi) of the mode.
    on_bottom = np.array([0.0, r / (c1 * c2 * det), 0.0, 1.0 / (c2 * det)])
    return L, bottom_flux, on_bottom


def spectrum_at(field, kx, ky):
    """The coefficient of exp(i (kx x + ky' y)) of a real field on (y, x) (ky in waves per period)."""
    return np.fft.fft2(field)[ky % field.shape[0], kx % field.shape[1]] / field.size


def run_case(work, name, kb, r):
    ki = (K_S[0] + kb[0], K_S[1] + kb[1])
    grid = plane.Grid(nx=NX, ny=NY, length_y=2.0 * math.pi)
    layers = plane.Layers(h1=H1, h2=H2, r=r)
    state = plane.oblique_mode(grid, layers, *K_S, A_S) + plane.oblique_ripples(grid, *kb, B)
    folder = os.path.join(work, name)
    os.makedirs(folder)
    plane.write_initial(os.path.join(folder, "start.nc"), state, grid)
    subprocess.run([DECK, "-q", "-o", os.path.join(folder, "fort.10"), "-m", "6", "--ndiv", str(round(1 / DT)),
                    "--tref", "1", "--nstep", str(STEPS), "--hupper", str(H1), "--hlower", str(H2), "--rhor", repr(r),
                    "flat"], check=True)
    # The bottom's reach check warns that order 3 would change the ripples' effect: true of their
    # effect on the waves' own wavenumbers, and beside the point here, where the first order of
    # their effect is the resonance itself.
    done = subprocess.run([TWOLAYER, "--quiet", "--points", str(NX), "--points-y", str(NY), "--order", "2",
                           "--initial", "start.nc", "--window", "off", "--stream", "0", "--source-strength", "0",
                           "--text", "off", "--netcdf", "run.nc", "--netcdf-fields", "potentials", "--output-every",
                           str(EVERY)], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"the run of {name} failed: {done.stderr}")
    ds = open_run(folder)
    times = ds.time.values
    y = np.array([[spectrum_at(ds[f].isel(time=n).values, *ki) for f in ("eta", "phi", "zeta", "psi")]
                  for n in range(len(times))])
    y_s = np.array([spectrum_at(ds[f].isel(time=0).values, *K_S) for f in ("eta", "phi", "zeta", "psi")])
    beta = spectrum_at(ds.bottom.values, *kb)
    return ki, times, y, y_s, beta


def internal_growth(ki, times, y, y_s, beta, r):
    """The demodulated internal amplitude c(t) at ki from the run, and its rate by theory."""
    qi, qs = math.hypot(*ki), math.hypot(*K_S)
    L, bottom_flux, _ = coupling(qi, r)
    _, _, on_bottom = coupling(qs, r)
    w = linear.frequency(qi, H1, H2, r, linear.INTERFACE)
    values, right = np.linalg.eig(L)
    j = int(np.argmin(np.abs(values + 1j * w)))  # e^{-i w t}: the wave travelling along ki
    v = right[:, j]
    left = np.linalg.inv(right)[j, :]  # u^H with u^H L = lambda u^H
    D = -(K_S[0] * ki[0] + K_S[1] * ki[1]) * beta * (on_bottom @ y_s)
    rate = (left @ (bottom_flux * D)) / (left @ v)
    c = (y @ left) / (left @ v) * np.exp(1j * w * times)
    return c, rate


def main():
    failures = []
    kb, off = (-5, 6), (-5, 3)
    r = resonant_density_ratio(math.hypot(*K_S), math.hypot(K_S[0] + kb[0], K_S[1] + kb[1]))
    print(f"resonance: k_s = {K_S}, k_b = {kb}, k_i = {(K_S[0] + kb[0], K_S[1] + kb[1])}, r = {r:.12f}, "
          f"omega = {linear.frequency(math.hypot(*K_S), H1, H2, r):.6f}")
    with tempfile.TemporaryDirectory() as work:
        ki, times, y, y_s, beta = run_case(work, "resonant", kb, r)
        c, rate = internal_growth(ki, times, y, y_s, beta, r)
        fit = np.polyfit(times, np.stack([c.real, c.imag], axis=1), 1)
        measured = complex(fit[0, 0], fit[0, 1])
        residual = np.max(np.abs(c - (np.polyval(fit[:, 0], times) + 1j * np.polyval(fit[:, 1], times))))
        error = abs(measured - rate) / abs(rate)
        print(f"resonant: growth rate |dc/dt| run {abs(measured):.6e}, theory {abs(rate):.6e}, relative difference "
              f"{error:.2%}; phase difference {np.angle(measured / rate):.3f} rad; departure from a line "
              f"{residual / abs(c[-1]):.2%} of the final amplitude {abs(c[-1]):.3e}")
        if error > 0.03:
            failures.append(f"resonant growth differs from theory by {error:.2%}")
        ki_off, times_off, y_off, y_s_off, beta_off = run_case(work, "off", off, r)
        c_off, rate_off = internal_growth(ki_off, times_off, y_off, y_s_off, beta_off, r)
        # Off resonance the forcing, detuned by dw, drives a bounded response of size up to
        # 2 |f| / dw instead of the secular |f| t.
        detuning = abs(linear.frequency(math.hypot(*ki_off), H1, H2, r, linear.INTERFACE) -
                       linear.frequency(math.hypot(*K_S), H1, H2, r))
        bound = 2.0 * abs(rate_off) / detuning
        secular = abs(rate_off) * times_off[-1]
        largest = np.max(np.abs(c_off))
        print(f"off resonance (k_b = {off}, k_i = {ki_off}, detuning {detuning:.3f}): largest internal amplitude "
              f"{largest:.3e}, bounded response 2|f|/dw = {bound:.3e}, against {secular:.3e} had it grown "
              f"as at resonance ({largest / secular:.1%})")
        if largest > 1.05 * bound or largest > 0.2 * secular:
            failures.append(f"off resonance the internal wave reaches {largest:.3e} (bound {bound:.3e})")
    if check and failures:
        print("FAILED: " + "; ".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
