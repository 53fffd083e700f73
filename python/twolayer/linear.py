"""Linear waves of the two-layer system over a flat bottom, mode by mode.

The same closed forms as the deck tool (tools/decks/linear_modes.cpp): for a mode of wavenumber k
the order-1 potentials give d/dt (eta, zeta) = K (phi, psi) and d/dt (phi, psi) = -G (eta, zeta)
with G = diag(1, 1 - r), so the squared frequencies are the eigenvalues of K G; the larger is the
surface branch, the smaller the interface branch. Only tanh(k h) and 1/cosh(k h) appear, so deep
layers stay finite. Gravity is 1; h1 = HUPPER, h2 = HLOWER, r = RHOR.
"""

import numpy as np

SURFACE = "surface"
INTERFACE = "interface"


def _sech(x):
    e = np.exp(-np.abs(x))
    return 2.0 * e / (1.0 + e * e)


def _coupling(k, h1, h2, r):
    q = np.abs(np.asarray(k, dtype=float))
    t1, s1, t2 = np.tanh(q * h1), _sech(q * h1), np.tanh(q * h2)
    d = 1.0 + r * t1 * t2
    return q * (t1 + r * t2 * s1 * s1 / d), q * t2 * s1 / d, q * r * t2 * s1 / d, q * t2 / d


def frequency(k, h1, h2, r, branch=SURFACE):
    """Angular frequency omega >= 0 of the branch at wavenumber k (array or scalar, k != 0)."""
    if branch not in (SURFACE, INTERFACE):
        raise ValueError(f"branch must be {SURFACE!r} or {INTERFACE!r}, not {branch!r}")
    k11, k12, k21, k22 = _coupling(k, h1, h2, r)
    m11, m12, m21, m22 = k11, k12 * (1.0 - r), k21, k22 * (1.0 - r)
    half = 0.5 * (m11 - m22)
    root = np.sqrt(half * half + m12 * m21)
    # omega_s^2 - m11 formed without cancellation: the larger of the two roots' offsets directly.
    with np.errstate(divide="ignore", invalid="ignore"):
        b = np.where(half >= 0.0, np.where(half + root > 0.0, m12 * m21 / (half + root), 0.0), root - half)
    omega_s2 = m11 + b
    if branch == SURFACE:
        return np.sqrt(omega_s2)
    q = np.abs(np.asarray(k, dtype=float))
    t1, t2 = np.tanh(q * h1), np.tanh(q * h2)
    det = (1.0 - r) * q * q * t1 * t2 / (1.0 + r * t1 * t2)
    return np.sqrt(det / omega_s2)


def phase_velocity(k, h1, h2, r, branch=SURFACE):
    """omega / |k| of the branch."""
    return frequency(k, h1, h2, r, branch) / np.abs(np.asarray(k, dtype=float))


def group_velocity(k, h1, h2, r, branch=SURFACE):
    """d omega / dk of the branch at k > 0, by a centred difference (relative step 1e-5: truncation
    and rounding both near 1e-10 of omega / k), as the deck tool forms it."""
    k = np.asarray(k, dtype=float)
    h = 1e-5 * np.abs(k)
    return (frequency(k + h, h1, h2, r, branch) - frequency(k - h, h1, h2, r, branch)) / (2.0 * h)


def dispersion_residual(k, omega, h1, h2, r):
    """The two-layer dispersion relation in its quartic form, divided by omega^4:
    (r + coth k h1 coth k h2) - k (coth k h1 + coth k h2)/omega^2 + (1 - r) k^2/omega^4; zero on a root."""
    k = np.abs(np.asarray(k, dtype=float))
    c1, c2 = 1.0 / np.tanh(k * h1), 1.0 / np.tanh(k * h2)
    w2 = np.asarray(omega, dtype=float) ** 2
    return (r + c1 * c2) - k * (c1 + c2) / w2 + (1.0 - r) * k * k / (w2 * w2)


def mode(k, h1, h2, r, branch=SURFACE):
    """The free wave of the branch at wavenumber k (array or scalar, k != 0): its angular frequency
    omega and the elevations (eta, zeta) of the surface and of the interface, scaled so that the
    branch's own boundary has elevation 1. The deck tool's linear_mode: the eigenvector of K G for
    omega^2, from whichever of its two forms is the larger, so that neither suffers cancellation.
    A branch that leaves its own boundary at rest (or an interface with r >= 1) raises ValueError."""
    omega = frequency(k, h1, h2, r, branch)
    if branch == INTERFACE and not r < 1.0:
        raise ValueError(f"the interface carries no wave unless RHOR < 1 (RHOR = {r})")
    k11, k12, k21, k22 = _coupling(k, h1, h2, r)
    m11, m12, m21, m22 = k11, k12 * (1.0 - r), k21, k22 * (1.0 - r)
    off, half = m12 * m21, 0.5 * (m11 - m22)
    root = np.sqrt(half * half + off)
    with np.errstate(divide="ignore", invalid="ignore"):
        # a = omega_s^2 - m22 and b = omega_s^2 - m11, the larger formed directly.
        a = np.where(half >= 0.0, half + root, off / (root - half))
        b = np.where(half >= 0.0, np.where(a > 0.0, off / a, 0.0), root - half)
    if branch == SURFACE:
        first = a * a + m21 * m21 >= m12 * m12 + b * b
        own, other = np.where(first, a, m12), np.where(first, m21, b)
    else:
        first = m12 * m12 + a * a >= b * b + m21 * m21
        own, other = np.where(first, -a, m21), np.where(first, m12, -b)
    if not np.all(np.abs(own) > 1e-14 * np.abs(other)):
        raise ValueError(f"the {branch} mode leaves its own boundary at rest at some wavenumber of {k}")
    ratio = other / own
    one = np.ones_like(ratio)
    return (omega, one, ratio) if branch == SURFACE else (omega, ratio, one)
