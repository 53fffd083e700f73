"""Initial states on the horizontal plane (x, y): waves with a direction and bottoms, as fields on
an Nx x Ny grid, and the NetCDF file the simulator starts from (`--initial FILE.nc`).

The period is 2 pi in x and LY in y; a wave vector counted in whole waves per period (kx, ky) is
the physical (kx, 2 pi ky / LY). Every recipe returns an xarray.Dataset with eta, phi, zeta, psi
and bottom on (y, x), so recipes sum:

    from twolayer import plane
    grid, layers = plane.Grid(128, 64, length_y=np.pi), plane.Layers(h1=0.2, h2=0.8, r=0.95)
    state = (plane.oblique_packet(grid, layers, 12, 3, 0.01, branch="interface")
             + plane.ridge(grid, height=0.3, width=0.2, angle=0.0, position=(4.0, 0.0)))
    plane.write_initial("start.nc", state, grid)

Waves follow the deck tool's linear theory (tools/decks/linear_modes.cpp, twolayer.linear): the
Fourier component of wave vector K of the branch's own boundary (the surface for the surface
branch, the interface for the interface branch) becomes the free wave of that branch at |K|, the
other boundary moving with the mode's elevation ratio, the potentials those of a wave
exp(i(K.x - Omega t)): phi = -i eta / Omega, psi = -i (1 - r) zeta / Omega. The mean is a still
level of the own boundary. Every field is built on the kept band |kx| <= Nx/4, |ky| <= Ny/4 only
(what lies beyond it is left out, with a warning when that is more than 1e-8 of the peak).
"""

import math
import numbers
import os
import pathlib
import tempfile
from typing import NamedTuple

import numpy as np
import xarray as xr

from . import linear, programs

FIELDS = ("eta", "phi", "zeta", "psi", "bottom")
LONG_NAMES = {"eta": "surface elevation", "phi": "upper-layer potential on the surface",
              "zeta": "interface elevation",
              "psi": "lower-layer potential minus RHOR times the upper-layer potential on the interface",
              "bottom": "bottom elevation above the mean bottom"}
# Share of a recipe's spectrum beyond the kept band above which it is worth a warning.
CUT_WARNING = 1e-8
# Share of a recipe's energy in the band a run's filter damps above which it is worth a warning (the
# simulator warns at the same share at its start).
FILTERED_WARNING = 0.01


def damped_from(grid, order, filter="auto", filter_cut=0.0):
    """The |K| above which the low-pass filter of a run at `order` on `grid` with --filter `filter`
    and --filter-cut `filter_cut` (0: its default) changes a wave: half the cut for the rate filter
    (the default at order >= 2, cut Nx/4), where the factor falls below 0.99 (0.8 of the cut) for
    smooth, the cut for sharp; infinity when the run has none (order 1 by default, or "off").
    The simulator's resolution of the filter (model/spectral_filter.hpp), for the recipes."""
    if filter == "auto":
        filter = "rate" if order >= 2 else "off"
    if filter == "off":
        return math.inf
    band = grid.nx // 4
    default = {"rate": band, "smooth": grid.nx // 8, "sharp": grid.nx // 12}
    if filter not in default:
        raise ValueError(f"unknown filter {filter!r}: auto, rate, smooth, sharp or off")
    cut = min(filter_cut if filter_cut > 0 else default[filter], band)
    return {"rate": 0.5 * cut, "smooth": cut * (-math.log(0.99) / 36.0) ** (1.0 / 36.0), "sharp": cut}[filter]


class Grid(NamedTuple):
    """Nx x Ny points over the period 2 pi (x) by length_y (y); point (j, i) is (y_j, x_i)."""
    nx: int
    ny: int
    length_y: float = 2.0 * math.pi

    @property
    def x(self):
        return 2.0 * np.pi * np.arange(self.nx) / self.nx

    @property
    def y(self):
        return self.length_y * np.arange(self.ny) / self.ny

    def counts(self):
        """Wave counts (kx, ky) per period of each Fourier coefficient, (Ny, Nx) in numpy's FFT order."""
        kx = np.fft.fftfreq(self.nx, 1.0 / self.nx)
        ky = np.fft.fftfreq(self.ny, 1.0 / self.ny)
        return np.meshgrid(kx, ky)

    def wave_vectors(self):
        """Physical wave vectors (Kx, Ky) of each Fourier coefficient, in FFT order."""
        kx, ky = self.counts()
        return kx, 2.0 * np.pi * ky / self.length_y

    def kept(self):
        """The kept band |kx| <= Nx/4, |ky| <= Ny/4 (only ky = 0 when Ny = 1), in FFT order."""
        kx, ky = self.counts()
        return (np.abs(kx) <= self.nx // 4) & (np.abs(ky) <= self.ny // 4)

    def check_carrier(self, kx, ky):
        """Refuses a wave vector (in wave counts) outside the kept band, or zero."""
        if kx == 0 and ky == 0:
            raise ValueError("a wave needs a non-zero wave vector (kx, ky)")
        if abs(kx) > self.nx // 4 or abs(ky) > self.ny // 4:
            raise ValueError(f"wave vector ({kx}, {ky}) is outside the kept band |kx| <= {self.nx // 4}, "
                             f"|ky| <= {self.ny // 4} of the {self.nx} x {self.ny} grid")

    @classmethod
    def of(cls, fields):
        """The grid of a Dataset of fields (a recipe's, a sum of them, or read_initial's): the period in
        y is the y coordinate's attribute `period`, which sums keep."""
        return cls(fields.sizes["x"], fields.sizes["y"], float(fields["y"].attrs["period"]))


class Layers(NamedTuple):
    """The still layers: upper thickness h1 (HUPPER), lower h2 (HLOWER), density ratio r (RHOR)."""
    h1: float
    h2: float
    r: float


def _finite(what, **values):
    """Refuses (ValueError) a value, or a component of a pair, that is not a finite number."""
    for name, value in values.items():
        for v in (value if isinstance(value, (tuple, list)) else (value,)):
            if isinstance(v, bool) or not isinstance(v, numbers.Real) or not math.isfinite(v):
                raise ValueError(f"{what}: {name} = {value!r} is not a finite number")


def _checked(grid, layers=None):
    """Refuses a grid the simulator cannot run (check_grid) and layers that are not two layers of
    positive thickness with a density ratio in 0..1 (the deck tool's bounds)."""
    check_grid(grid)
    if layers is not None:
        h1, h2, r = layers
        _finite("the layers", h1=h1, h2=h2, r=r)
        if not (h1 > 0 and h2 > 0):
            raise ValueError(f"the layers' thicknesses h1 = {h1!r} and h2 = {h2!r} must be positive")
        if not 0 <= r <= 1:
            raise ValueError(f"the density ratio r = {r!r} (upper over lower) must lie in 0..1")


def fields(grid, **values):
    """A Dataset of the five fields on the grid: the arrays given (shape (Ny, Nx)), zero otherwise."""
    data = {}
    for name in FIELDS:
        value = values.pop(name, None)
        value = np.zeros((grid.ny, grid.nx)) if value is None else np.asarray(value, dtype=float)
        data[name] = (("y", "x"), value, {"long_name": LONG_NAMES[name], "units": "1"})
    if values:
        raise ValueError(f"no field named {', '.join(values)}: the fields are {', '.join(FIELDS)}")
    coords = {"x": ("x", grid.x, {"long_name": "horizontal position x", "units": "1", "period": 2.0 * math.pi}),
              "y": ("y", grid.y, {"long_name": "horizontal position y", "units": "1",
                                  "period": float(grid.length_y)})}
    return xr.Dataset(data, coords=coords, attrs={"length_y": float(grid.length_y)})


def _synthesis(coefficients):
    """Grid values of a sum of coefficients c_K exp(i K.x) (FFT order), real part."""
    return np.fft.ifft2(coefficients, norm="forward").real


def _kept(grid, coefficients, what):
    """The coefficients on the kept band; a warning (at the user's call) when those beyond it matter."""
    kept = grid.kept()
    peak = np.abs(coefficients).max()
    cut = np.abs(coefficients[~kept]).max(initial=0.0)
    if peak > 0 and cut > CUT_WARNING * peak:
        programs.warn(f"{what} reaches beyond the kept band of the {grid.nx} x {grid.ny} grid "
                      f"(cut at {cut / peak:.1e} of its peak)", UserWarning)
    return np.where(kept, coefficients, 0.0)


def _waves(grid, layers, branch, own, travel):
    """The fields of free waves of `branch` whose own boundary's elevation has the coefficients
    `own` (FFT order, zero off the kept band): the coefficient at K is a wave exp(i(K.x - Omega t))
    with Omega = travel * omega(|K|), travel +1 or -1 for each coefficient. Real parts: for a
    spectrum of a real field with travel odd in K these are the fields themselves; a coefficient
    alone with travel +1 is the real wave travelling along its K."""
    h1, h2, r = layers
    kx, ky = grid.wave_vectors()
    q = np.hypot(kx, ky)
    wave = (q > 0) & (own != 0)
    omega, eta_ratio, zeta_ratio = linear.mode(q[wave], h1, h2, r, branch)
    frequency = travel[wave] * omega
    spectra = {name: np.zeros(own.shape, dtype=complex) for name in ("eta", "phi", "zeta", "psi")}
    c = own[wave]
    spectra["eta"][wave] = c * eta_ratio
    spectra["zeta"][wave] = c * zeta_ratio
    spectra["phi"][wave] = -1j * c * eta_ratio / frequency
    spectra["psi"][wave] = -1j * (1.0 - r) * c * zeta_ratio / frequency
    # The mean: a still level change of the own boundary.
    spectra["eta" if branch == linear.SURFACE else "zeta"][0, 0] += own[0, 0]
    return fields(grid, **{name: _synthesis(s) for name, s in spectra.items()})


def _check_branch(branch):
    if branch not in (linear.SURFACE, linear.INTERFACE):
        raise ValueError(f"branch must be {linear.SURFACE!r} or {linear.INTERFACE!r}, not {branch!r}")


def _direction_signs(grid, direction):
    """+1 for the wave vectors with a positive component along `direction`, -1 for the others
    (odd in K: the wave vectors across it split by the perpendicular's side)."""
    kx, ky = grid.wave_vectors()
    ex, ey = direction
    along, across = kx * ex + ky * ey, ky * ex - kx * ey
    return np.where(along != 0, np.sign(along), np.where(across >= 0, 1.0, -1.0))


def _index(grid, kx, ky):
    return int(ky) % grid.ny, int(kx) % grid.nx


def oblique_mode(grid, layers, kx, ky, amplitude, branch=linear.SURFACE, phase=0.0):
    """A linear progressive wave of wave vector (kx, ky) (whole waves per period in x and in y)
    travelling along it: the branch's own boundary has elevation amplitude cos(K.x - phase),
    K = (kx, 2 pi ky / LY)."""
    _checked(grid, layers)
    _finite("the mode", kx=kx, ky=ky, amplitude=amplitude, phase=phase)
    _check_branch(branch)
    if kx != int(kx) or ky != int(ky):
        raise ValueError(f"a mode over the whole period needs whole wave counts, not ({kx}, {ky})")
    grid.check_carrier(kx, ky)
    own = np.zeros((grid.ny, grid.nx), dtype=complex)
    own[_index(grid, kx, ky)] = amplitude * np.exp(-1j * phase)
    return _waves(grid, layers, branch, own, np.ones(own.shape))


def _gaussian_spectrum(grid, amplitude, centre, widths, carrier, direction):
    """Fourier coefficients of the periodic sum of amplitude exp(-(s^2/(2 wa^2) + n^2/(2 wc^2)))
    cos(K0.(x - centre)), s and n the distances from the centre along `direction` and across it:
    (amplitude wa wc / (2 LY)) [G(K - K0) + G(K + K0)] exp(-i K.centre), G the Gaussian of
    variances 1/wa^2 along and 1/wc^2 across. On one row of points (Ny = 1, `direction` along x)
    it is uniform in y, as in the x-z model: wc / LY becomes 1 / sqrt(2 pi)."""
    kx, ky = grid.wave_vectors()
    (wa, wc), (ex, ey), (k0x, k0y) = widths, direction, carrier

    def gauss(dx, dy):
        s, n = dx * ex + dy * ey, dy * ex - dx * ey
        return np.exp(-0.5 * (wa * wa * s * s + wc * wc * n * n))

    scale = amplitude * wa * (wc / grid.length_y if grid.ny > 1 else 1.0 / math.sqrt(2.0 * math.pi)) / 2.0
    return (scale * (gauss(kx - k0x, ky - k0y) + gauss(kx + k0x, ky + k0y))
            * np.exp(-1j * (kx * centre[0] + ky * centre[1])))


def _centre(grid, centre):
    return (math.pi, 0.5 * grid.length_y) if centre is None else tuple(float(c) for c in centre)


def oblique_packet(grid, layers, kx, ky, amplitude, branch=linear.SURFACE, centre=None, width_along=0.4,
                   width_across=0.8):
    """A Gaussian packet of carrier (kx, ky) (waves per period; need not be whole) travelling along
    the carrier: the own boundary's elevation is the periodic sum of
    amplitude exp(-(s^2/(2 width_along^2) + n^2/(2 width_across^2))) cos(K0.(x - centre)), s and n the
    distances from the centre (default (pi, LY/2)) along and across the carrier (on one row of
    points, Ny = 1, uniform across: the deck tool's packet). Every component travels to the
    carrier's side, as the deck tool's packet does."""
    _checked(grid, layers)
    _finite("the packet", kx=kx, ky=ky, amplitude=amplitude, width_along=width_along, width_across=width_across,
            **({} if centre is None else {"centre": tuple(centre)}))
    _check_branch(branch)
    grid.check_carrier(kx, ky)
    if not (width_along > 0 and width_across > 0):
        raise ValueError("the packet's widths must be positive")
    carrier = (float(kx), 2.0 * math.pi * ky / grid.length_y)
    direction = np.array(carrier) / np.hypot(*carrier)
    spectrum = _gaussian_spectrum(grid, amplitude, _centre(grid, centre), (width_along, width_across), carrier,
                                  direction)
    own = _kept(grid, spectrum, f"the {branch} packet of carrier ({kx}, {ky})")
    return _waves(grid, layers, branch, own, _direction_signs(grid, direction))


def jonswap(omega, peak_omega, gamma=3.3):
    """The JONSWAP shape in angular frequency, up to its level: omega^-5 exp(-5/4 (omega_p/omega)^4)
    gamma^exp(-(omega - omega_p)^2 / (2 sigma^2 omega_p^2)), sigma 0.07 below the peak, 0.09 above."""
    sigma = np.where(omega <= peak_omega, 0.07, 0.09)
    peak = np.exp(-((omega - peak_omega) ** 2) / (2.0 * sigma * sigma * peak_omega * peak_omega))
    return omega ** -5.0 * np.exp(-1.25 * (peak_omega / omega) ** 4) * gamma ** peak


def directional_sea(grid, layers, hs, peak_wavenumber, gamma=3.3, spreading=10.0, direction=0.0, seed=1,
                    order=None, filter="auto", filter_cut=0.0):
    """A random sea of surface waves: a JONSWAP spectrum in angular frequency (peak at the surface
    branch's frequency of `peak_wavenumber`, the physical |K|) spread over directions theta by
    cos^(2 spreading)((theta - direction)/2), direction in radians from the x axis toward y. Each
    wave vector K of the kept band (K != 0) carries one wave travelling along K of amplitude
    sqrt(2 F(K) dK^2), F = S(omega) D(theta) (d omega/dk) / k the density on wave vectors, and of a
    phase uniform in [0, 2 pi) from numpy's default_rng(seed). All is scaled so that
    4 std(eta) = hs.

    order (with filter, filter_cut: the run's --order, --filter, --filter-cut): the sea is built
    only below the band the run's filter damps (damped_from), hs holding for what is built, with a
    warning naming the share of the spectrum's energy left out when it is more than 1 %. None: the
    whole kept band, as for a run without filter."""
    _checked(grid, layers)
    _finite("the sea", hs=hs, peak_wavenumber=peak_wavenumber, gamma=gamma, spreading=spreading, direction=direction)
    h1, h2, r = layers
    limit = grid.nx // 4 if grid.ny == 1 else min(grid.nx // 4, 2.0 * math.pi * (grid.ny // 4) / grid.length_y)
    damped = math.inf if order is None else damped_from(grid, order, filter, filter_cut)
    if not peak_wavenumber <= damped:
        raise ValueError(f"peak wavenumber {peak_wavenumber} lies where the filter of a run at order {order} damps "
                         f"(|K| > {damped:.6g}); raise --filter-cut or take a finer grid")
    if not 0 < peak_wavenumber <= limit:
        raise ValueError(f"peak wavenumber {peak_wavenumber} is outside the kept band (0, {limit:.6g}] of the "
                         f"{grid.nx} x {grid.ny} grid")
    if not (hs > 0 and gamma >= 1 and spreading >= 0):
        raise ValueError("a sea needs hs > 0, gamma >= 1 and spreading >= 0")
    kx, ky = grid.wave_vectors()
    q = np.hypot(kx, ky)
    wave = grid.kept() & (q > 0)
    k = q[wave]
    omega = linear.frequency(k, h1, h2, r)
    spread = (0.5 * (1.0 + np.cos(np.arctan2(ky[wave], kx[wave]) - direction))) ** spreading
    density = (jonswap(omega, linear.frequency(peak_wavenumber, h1, h2, r), gamma) * spread
               * linear.group_velocity(k, h1, h2, r) / k)
    phases = np.random.default_rng(seed).uniform(0.0, 2.0 * np.pi, size=q.shape)
    own = np.zeros(q.shape, dtype=complex)
    cell = 2.0 * math.pi / grid.length_y  # dKx dKy
    own[wave] = np.sqrt(2.0 * density * cell) * np.exp(1j * phases[wave])
    if order is not None:
        # Only what the run's filter keeps: the energy of the rest (as the variance of eta, in
        # linear theory its energy's share) said when it is more than 1 %.
        lost = q > damped
        share = float(np.sum(np.abs(own[lost]) ** 2) / np.sum(np.abs(own) ** 2))
        own[lost] = 0.0
        if share > FILTERED_WARNING:
            programs.warn(f"the sea's spectrum holds {100 * share:.3g} % of its energy at |K| > {damped:.6g}, where "
                          f"the filter of a run at order {order} damps; left out, hs holds for the rest", UserWarning)
    sea = _waves(grid, layers, linear.SURFACE, own, np.ones(q.shape))
    scaled = sea * (hs / (4.0 * float(sea["eta"].std())))
    scaled.attrs = sea.attrs
    return scaled


def _bottom(grid, spectrum, what):
    return fields(grid, bottom=_synthesis(_kept(grid, spectrum, what)))


def oblique_ripples(grid, kx, ky, amplitude, centre=None, width=None):
    """Bottom ripples amplitude cos(K.(x - centre)), K = (kx, 2 pi ky / LY): over the whole period
    (width None: whole wave counts), or in a patch, the periodic sum of the ripples times
    exp(-|x - centre|^2 / (2 width^2)) (on one row of points, uniform in y). centre defaults to
    (pi, LY/2)."""
    _checked(grid)
    _finite("the ripples", kx=kx, ky=ky, amplitude=amplitude, **({} if width is None else {"width": width}),
            **({} if centre is None else {"centre": tuple(centre)}))
    grid.check_carrier(kx, ky)
    centre = _centre(grid, centre)
    carrier = (float(kx), 2.0 * math.pi * ky / grid.length_y)
    if width is None:
        if kx != int(kx) or ky != int(ky):
            raise ValueError(f"ripples over the whole period need whole wave counts, not ({kx}, {ky})")
        spectrum = np.zeros((grid.ny, grid.nx), dtype=complex)
        half = 0.5 * amplitude * np.exp(-1j * (carrier[0] * centre[0] + carrier[1] * centre[1]))
        spectrum[_index(grid, kx, ky)] += half
        spectrum[_index(grid, -kx, -ky)] += np.conj(half)
    elif width > 0:
        spectrum = _gaussian_spectrum(grid, amplitude, centre, (width, width), carrier, (1.0, 0.0))
    else:
        raise ValueError("the ripple patch's width must be positive")
    return _bottom(grid, spectrum, f"the ripple patch of ({kx}, {ky})")


def ridge(grid, height, width, angle=0.0, position=None):
    """A straight Gaussian ridge height exp(-d^2 / (2 width^2)), d the distance from its crest line,
    which passes through `position` (default (pi, LY/2)) and makes `angle` (radians, toward +x) with
    the y axis. On the periodic plane the crest must close on itself: it runs along
    (2 pi p, LY q) for whole p, q, i.e. tan(angle) = 2 pi p / (LY q); another angle is refused,
    naming the nearest that closes. The ridge repeats at the spacing 2 pi / |K1|, K1 = (q, -2 pi p / LY)
    the normal's shortest wave vector; its copies are summed. A crest that closes only after
    crossing the period several times (|p| or q above 1: at angle atan(1/2) on a square period any
    line y = const crosses it twice) shows as that many parallel ridges, 2 pi / |K1| apart: they
    are one ridge and its copies. ridge_segment gives a ridge of finite length at any angle, one within
    the period."""
    _checked(grid)
    _finite("the ridge", height=height, width=width, angle=angle,
            **({} if position is None else {"position": tuple(position)}))
    if not width > 0:
        raise ValueError("the ridge's width must be positive")
    p, q = _closing_direction(grid, angle)
    x0, y0 = _centre(grid, position)
    k1 = np.array([q, -2.0 * math.pi * p / grid.length_y])
    spacing = 2.0 * math.pi / np.hypot(*k1)
    # The multiples m K1 on the grid's wave vectors below the Nyquist counts (none aliased).
    top = min(((grid.nx - 1) // 2) // abs(q) if q else grid.ny, ((grid.ny - 1) // 2) // abs(p) if p else grid.nx)
    spectrum = np.zeros((grid.ny, grid.nx), dtype=complex)
    for m in range(-top, top + 1):
        kx, ky = m * k1
        spectrum[_index(grid, m * q, -m * p)] = (height * width * math.sqrt(2.0 * math.pi) / spacing
                                                 * math.exp(-0.5 * (width * m) ** 2 * (k1 @ k1))
                                                 * np.exp(-1j * (kx * x0 + ky * y0)))
    return _bottom(grid, spectrum, "the ridge")


def _closing_direction(grid, angle):
    """Whole (p, q), q >= 0, with the crest direction (2 pi p, LY q) at `angle` from the y axis,
    within the kept band; ValueError naming the nearest angle otherwise."""
    ps, qs = np.meshgrid(np.arange(-(grid.ny // 4), grid.ny // 4 + 1), np.arange(0, grid.nx // 4 + 1))
    ps, qs = ps.ravel(), qs.ravel()
    keep = np.gcd(ps, qs) == 1
    ps, qs = ps[keep], qs[keep]
    angles = np.arctan2(2.0 * math.pi * ps, grid.length_y * qs)
    offset = np.abs((angles - angle + 0.5 * math.pi) % math.pi - 0.5 * math.pi)
    best = int(np.argmin(offset))
    if offset[best] > 1e-9:
        raise ValueError(f"a ridge at angle {angle:.6g} rad does not close on the {2 * math.pi:.6g} x "
                         f"{grid.length_y:.6g} period within the kept band; the nearest that does is "
                         f"{angles[best]:.6g} rad (crest along (2 pi {ps[best]}, LY {qs[best]}))")
    return int(ps[best]), int(qs[best])


def circular_bump(grid, height, radius, centre=None):
    """A round Gaussian bump height exp(-|x - centre|^2 / (2 radius^2)) (radius: its standard
    deviation), periodic sum; centre defaults to (pi, LY/2). On one row of points it is uniform in y:
    the x-z model's bump."""
    _checked(grid)
    _finite("the bump", height=height, radius=radius, **({} if centre is None else {"centre": tuple(centre)}))
    if not radius > 0:
        raise ValueError("the bump's radius must be positive")
    # A ripple patch of wave vector 0.
    spectrum = _gaussian_spectrum(grid, height, _centre(grid, centre), (radius, radius), (0.0, 0.0), (1.0, 0.0))
    return _bottom(grid, spectrum, "the bump")


def ripple_stripe(grid, kx, ky, amplitude, length, taper=None, centre=None, angle=0.0):
    """Bottom ripples amplitude cos(K.(x - centre)), K = (kx, 2 pi ky / LY) in whole wave counts
    (any direction), in a stripe across the plane: bounded to `length` about the centre across the
    stripe's edges, which make `angle` with the y axis (0: a stripe a < x < b over every y; as for
    `ridge`, the edges must close on the periodic plane), the bound a top hat whose edges rise over
    `taper`, 0.5 [tanh((s + length/2) / taper) - tanh((s - length/2) / taper)], s the distance from the
    centre across the edges (default taper: half a wavelength of the ripples). The stripe repeats
    every 2 pi / |K1| across its edges (K1 as for `ridge`; 2 pi for angle 0); its copies are summed,
    and a stripe within two tapers of its copy is refused."""
    _checked(grid)
    _finite("the stripe", kx=kx, ky=ky, amplitude=amplitude, length=length, angle=angle,
            **({} if taper is None else {"taper": taper}), **({} if centre is None else {"centre": tuple(centre)}))
    if kx != int(kx) or ky != int(ky):
        raise ValueError(f"a stripe of ripples needs whole wave counts, not ({kx}, {ky})")
    grid.check_carrier(kx, ky)
    carrier = np.array([float(kx), 2.0 * math.pi * ky / grid.length_y])
    taper = math.pi / float(np.hypot(*carrier)) if taper is None else float(taper)
    if not (length > 0 and taper > 0 and math.isfinite(length) and math.isfinite(taper)):
        raise ValueError("the stripe's length and taper must be positive")
    p, q = _closing_direction(grid, angle)
    k1 = np.array([q, -2.0 * math.pi * p / grid.length_y])
    repeat = 2.0 * math.pi / float(np.hypot(*k1))
    if length + 2.0 * taper > repeat:
        raise ValueError(f"a stripe of length {length:g} and taper {taper:g} meets its copy {repeat:.6g} further "
                         f"across its edges on the periodic plane: keep length + 2 taper below {repeat:.6g}")
    x0, y0 = _centre(grid, centre)
    x, y = np.meshgrid(grid.x, grid.y)
    normal = k1 / np.hypot(*k1)
    s = (x - x0) * normal[0] + (y - y0) * normal[1]
    s = (s + 0.5 * repeat) % repeat - 0.5 * repeat
    envelope = sum(0.5 * (np.tanh((s + j * repeat + 0.5 * length) / taper)
                          - np.tanh((s + j * repeat - 0.5 * length) / taper)) for j in (-1, 0, 1))
    values = amplitude * envelope * np.cos(carrier[0] * (x - x0) + carrier[1] * (y - y0))
    return _bottom(grid, np.fft.fft2(values, norm="forward"), f"the stripe of ripples ({kx}, {ky})")


def ridge_segment(grid, height, width, length, angle=0.0, position=None):
    """A straight Gaussian ridge of finite crest `length` about `position` (default (pi, LY/2)):
    height exp(-d^2 / (2 width^2)), d the distance from the crest line, which makes `angle` with the
    y axis (any angle), times 0.5 [tanh((u + length/2) / width) - tanh((u - length/2) / width)] along
    the crest, u the distance from the position along it. Unlike `ridge`, whose crest must close on
    the periodic plane and so may cross it several times (and look like several ridges), it stays
    one ridge within the period: refused when it would reach its own copy."""
    _checked(grid)
    _finite("the ridge", height=height, width=width, length=length, angle=angle,
            **({} if position is None else {"position": tuple(position)}))
    if not (width > 0 and length > 0 and math.isfinite(width) and math.isfinite(length)):
        raise ValueError("the ridge's width and length must be positive")
    x0, y0 = _centre(grid, position)
    along = np.array([math.sin(angle), math.cos(angle)])
    extent = np.abs(along) * (0.5 * length + 4.0 * width) + np.abs(along[::-1]) * 4.0 * width
    if extent[0] > math.pi or extent[1] > 0.5 * grid.length_y:
        raise ValueError(f"a ridge of length {length:g} and width {width:g} at angle {angle:.6g} reaches its own copy "
                         f"on the {2 * math.pi:.6g} x {grid.length_y:.6g} period: shorten it")
    x, y = np.meshgrid(grid.x, grid.y)
    dx = (x - x0 + math.pi) % (2.0 * math.pi) - math.pi
    dy = (y - y0 + 0.5 * grid.length_y) % grid.length_y - 0.5 * grid.length_y
    u = dx * along[0] + dy * along[1]
    d = dx * along[1] - dy * along[0]
    values = (height * np.exp(-0.5 * (d / width) ** 2)
              * 0.5 * (np.tanh((u + 0.5 * length) / width) - np.tanh((u - 0.5 * length) / width)))
    return _bottom(grid, np.fft.fft2(values, norm="forward"), "the ridge")


def _pad(coefficients, axis, size):
    """Fourier coefficients (FFT order along `axis`) placed at the same wave counts on `size` points;
    the old Nyquist coefficient shared between +n/2 and -n/2, so the field stays real and equal."""
    n = coefficients.shape[axis]
    if size == n:
        return coefficients
    c = np.moveaxis(coefficients, axis, -1)
    out = np.zeros(c.shape[:-1] + (size,), dtype=complex)
    half = (n - 1) // 2
    out[..., :half + 1] = c[..., :half + 1]
    if half:
        out[..., size - half:] = c[..., n - half:]
    if n % 2 == 0 and n > 1:
        out[..., n // 2] += 0.5 * c[..., n // 2]
        out[..., size - n // 2] += 0.5 * c[..., n // 2]
    return np.moveaxis(out, -1, axis)


def refine(state, nx, ny=None):
    """The state resampled to a finer grid by zero-padding its spectra: each field is the same
    trigonometric interpolant, evaluated on nx x ny points (a grid check of a study in one line).
    `state` is a plane's fields (a recipe's Dataset, read_initial's, or a run's records over
    (..., y, x), open_run's) or
    a row's deck (a twolayer.Deck: nx = 2^(m+1) its new points, ny left out). Refuses a coarser grid
    (its spectrum would be cut) and sizes the simulator cannot run."""
    from .deck import Deck

    if isinstance(state, Deck):
        if ny not in (None, 1):
            raise ValueError("a row's deck refines along x only: give nx alone")
        m = int(round(math.log2(nx))) - 1 if nx > 0 else -1
        if 2 ** (m + 1) != nx or nx < state.points:
            raise ValueError(f"a deck of {state.points} points refines to a power of two at least as large, not {nx}")
        values = {name: np.fft.ifft(_pad(np.fft.fft(getattr(state, name), norm="forward"), -1, nx),
                                    norm="forward").real for name in FIELDS}
        return state.replace(m=m, **values)
    # A recipe's fields carry the period in y on their coordinate, a run's records as an attribute.
    period = state["y"].attrs.get("period", state.attrs.get("length_y")) if "y" in state.coords else None
    if period is None:
        raise ValueError("the state does not say its period in y (the y coordinate's period or length_y)")
    old = Grid(state.sizes["x"], state.sizes["y"], float(period))
    ny = old.ny if ny is None else ny
    grid = Grid(nx, ny, old.length_y)
    check_grid(grid)
    if nx < old.nx or ny < old.ny:
        raise ValueError(f"refine goes to a finer grid: {nx} x {ny} is coarser than the state's {old.nx} x {old.ny}")
    refined = xr.Dataset(coords=fields(grid).coords)
    refined = refined.assign_coords({name: state[name] for name in state.coords if "x" not in state[name].dims
                                     and "y" not in state[name].dims})
    for name, da in state.data_vars.items():
        if da.dims[-2:] != ("y", "x"):
            continue
        c = np.fft.fft2(da.values, norm="forward")
        c = _pad(_pad(c, -1, nx), -2, ny)
        refined[name] = (da.dims, np.fft.ifft2(c, norm="forward").real, da.attrs)
    refined.attrs = {**state.attrs, "length_y": float(grid.length_y)}
    return refined


# ---------------------------------------------------------------------------------------------
# The initial-state file


def _power_of_two(n, smallest):
    return n >= smallest and n & (n - 1) == 0


def check_grid(grid):
    """Refuses the sizes the simulator cannot run: Nx a power of two from 16, Ny one from 16 or 1."""
    nx, ny, length_y = grid
    if not _power_of_two(nx, 16):
        raise ValueError(f"Nx = {nx} points in x is not a power of two from 16")
    if not (ny == 1 or _power_of_two(ny, 16)):
        raise ValueError(f"Ny = {ny} points in y is neither 1 nor a power of two from 16")
    if not (math.isfinite(length_y) and length_y > 0):
        raise ValueError(f"the period in y, {length_y}, is not a positive number")


def filtered_shares(state, grid, order, filter="auto", filter_cut=0.0):
    """The share of the variance of eta, zeta and the bottom (their spectra, the mean left out) in
    the band the filter of a run at `order` (--filter, --filter-cut) damps (damped_from): what the
    run's start measures as the share of the energy and of the bottom's spectrum."""
    damped = damped_from(grid, order, filter, filter_cut)
    kx, ky = grid.wave_vectors()
    above = np.hypot(kx, ky) > damped
    shares = {}
    for name in ("eta", "zeta", "bottom"):
        if name not in state:
            continue
        value = state[name]
        value = value.transpose("y", "x").values if hasattr(value, "dims") else np.asarray(value, dtype=float)
        power = np.abs(np.fft.fft2(value, norm="forward")) ** 2
        power[0, 0] = 0.0
        total = float(power.sum())
        shares[name] = float(power[above].sum()) / total if total > 0 else 0.0
    return shares


def write_initial(path, state, grid, order=None, filter="auto", filter_cut=0.0):
    """Writes the fields (a recipe's Dataset, or a mapping of arrays of shape (Ny, Nx); a field left
    out is zero) to the NetCDF file `path` that `--initial` reads: dimensions y and x, the
    coordinates, the five fields as doubles on (y, x), the attribute length_y. Written to a
    temporary file beside it and renamed over it, so the file is whole or absent.

    order (with filter, filter_cut: the run's --order, --filter, --filter-cut): a warning for each
    of eta, zeta and the bottom with more than 1 % of its variance where the run's filter damps
    (filtered_shares), as the run will say at its start."""
    import netCDF4

    if order is not None:
        damped = damped_from(grid, order, filter, filter_cut)
        for name, share in filtered_shares(state, grid, order, filter, filter_cut).items():
            if share > FILTERED_WARNING:
                programs.warn(f"{100 * share:.3g} % of {name}'s variance lies at |K| > {damped:.6g}, where the "
                              f"filter of a run at order {order} damps", UserWarning)

    check_grid(grid)
    values = {}
    for name in FIELDS:
        value = state[name] if name in state else None
        if hasattr(value, "dims"):
            value = value.transpose("y", "x").values
        value = np.zeros((grid.ny, grid.nx)) if value is None else np.asarray(value, dtype=float)
        if value.shape != (grid.ny, grid.nx):
            raise ValueError(f"{name} has shape {value.shape}, the {grid.nx} x {grid.ny} grid ({grid.ny}, {grid.nx})")
        if not np.all(np.isfinite(value)):
            raise ValueError(f"{name} holds {np.count_nonzero(~np.isfinite(value))} values that are not finite")
        values[name] = value
    path = pathlib.Path(path)
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
    os.close(descriptor)
    try:
        with netCDF4.Dataset(temporary, "w", format="NETCDF4") as f:
            f.createDimension("y", grid.ny)
            f.createDimension("x", grid.nx)
            for name, data, long_name in (("x", grid.x, "horizontal position x"),
                                          ("y", grid.y, "horizontal position y")):
                v = f.createVariable(name, "f8", (name,))
                v[:] = data
                v.setncatts({"long_name": long_name, "units": "1"})
            for name in FIELDS:
                v = f.createVariable(name, "f8", ("y", "x"))
                v[:] = values[name]
                v.setncatts({"long_name": LONG_NAMES[name], "units": "1"})
            f.setncattr("length_y", float(grid.length_y))
        # mkstemp makes the file readable by its owner alone; give it the mode of any new file.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    return path


def read_initial(path):
    """The fields of an initial-state file as a Dataset on (y, x) with the attribute length_y
    (Grid.of gives its grid). A file without what `--initial` needs raises ValueError naming it."""
    import netCDF4

    try:
        f = netCDF4.Dataset(path, "r")
    except OSError as error:
        raise ValueError(f"{path}: not a readable NetCDF file: {error}") from None
    with f:
        missing = ([name for name in ("x", "y") if name not in f.dimensions]
                   + [name for name in FIELDS if name not in f.variables]
                   + ([] if "length_y" in f.ncattrs() else ["the attribute length_y"]))
        if missing:
            raise ValueError(f"{path}: not an initial state: it lacks {', '.join(missing)}")
        grid = Grid(len(f.dimensions["x"]), len(f.dimensions["y"]), float(f.getncattr("length_y")))
        try:
            check_grid(grid)
        except ValueError as error:
            raise ValueError(f"{path}: {error}") from None
        f.set_auto_mask(False)
        for name, expected, period in (("x", grid.x, 2.0 * math.pi), ("y", grid.y, grid.length_y)):
            if name in f.variables and not np.allclose(f.variables[name][:], expected, rtol=0, atol=1e-12 * period):
                raise ValueError(f"{path}: its coordinate {name} is not the grid's, {period:.6g} i / {len(expected)}")
        data = {}
        for name in FIELDS:
            v = f.variables[name]
            if v.dimensions != ("y", "x"):
                raise ValueError(f"{path}: {name} lies on {v.dimensions}, not on (y, x)")
            data[name] = np.asarray(v[:], dtype=float)
    return fields(grid, **data)
