"""A measured ocean as the two-layer model: layers from a density profile, a bottom from a
bathymetry transect, in metres and seconds.

    from twolayer import ocean
    layers = ocean.two_layer(z, rho)                 # z in m (positive up, 0 at the surface), rho in kg/m^3
    setup = layers.setup(period=20_000.0)            # a twolayer.units.Setup: the period and the time unit
    bottom = ocean.bottom_from_transect(x, depth, setup, points=1024)   # the deck's bottom, model units

How the layers are fitted (two_layer):
  1. The profile is resampled (linearly, in depth) on a uniform grid of `levels` intervals from the
     surface to the bottom (the deepest sample, or `depth`); N^2 = (g/rho_0) d rho/d depth, its
     negative values (small inversions of a measured profile) taken as 0.
  2. The first baroclinic mode of the long-wave vertical structure equation
        w'' + N^2/c^2 w = 0,   w = 0 at the surface (a rigid lid) and at the bottom,
     by finite differences: c_1^2 is the largest eigenvalue of (-D2)^{-1} diag(N^2) (through its
     symmetric form).
  3. The interface sits at the pycnocline: the centroid of N^2 over its peak (where N^2 is above
     half its largest), h1; h2 = depth - h1.
  4. The density ratio is the one whose two-layer internal long wave, with the model's free
     surface, has the speed c_1: of c^4 - g H c^2 + g^2 (1 - r) h1 h2 = 0, r = 1 - c_1^2 (g H -
     c_1^2)/(g^2 h1 h2). The lower layer's density is the profile's mean below the interface, the
     upper's r times it.

Its limits. The rigid lid changes c_1 by about (rho_bottom - rho_surface)/rho, 0.2 % for a few
kg/m^3. The fit matches the long waves' speed and the pycnocline's depth, nothing more: with a thick
pycnocline the shorter internal waves of the profile are slower than the two-layer ones (their
speed falls once the wavelength nears the pycnocline's thickness, which the sharp interface does
not have), and the two layers carry no second mode. With two pycnoclines the interface goes to the
stronger one while c_1 is the first mode's of both: the depth then stands for neither well (check
`mode_depth`, where the first mode's displacement peaks, against `h1`).
"""

import dataclasses
import math

import numpy as np

from . import linear, units

GRAVITY = 9.81


@dataclasses.dataclass(frozen=True)
class TwoLayers:
    """The two layers fitted to a profile: depths h1 (upper) and h2 (lower) in m, the density ratio
    rhor, the layers' densities (kg/m^3), the first baroclinic mode's long-wave speed c1 (m/s),
    the depth where that mode's displacement peaks (m) and gravity (m/s^2)."""

    h1: float
    h2: float
    rhor: float
    upper_density: float
    lower_density: float
    c1: float
    mode_depth: float
    gravity: float = GRAVITY

    def long_wave_speed(self):
        """The two-layer internal long-wave speed (m/s), free surface included: equals c1."""
        g, h = self.gravity, self.h1 + self.h2
        return math.sqrt(0.5 * g * h * (1.0 - math.sqrt(1.0 - 4.0 * (1.0 - self.rhor) * self.h1 * self.h2 / (h * h))))

    def setup(self, period):
        """The twolayer.units.Setup of a channel of this period (m) over these layers."""
        return units.Setup(period=period, upper_depth=self.h1, lower_depth=self.h2,
                           upper_density=self.upper_density, lower_density=self.lower_density, gravity=self.gravity)


def two_layer(z, rho, *, depth=None, gravity=GRAVITY, levels=400):
    """The two layers of a density profile: z (m, positive up, 0 at the surface, so z <= 0) and
    rho (kg/m^3) sampled at the same points; depth (m) the bottom's, else the deepest sample's.
    See the module's notes for the method and its limits."""
    z = np.asarray(z, dtype=float)
    rho = np.asarray(rho, dtype=float)
    if z.ndim != 1 or z.shape != rho.shape or z.size < 3:
        raise ValueError("z and rho must be two sequences of the same length, at least 3 samples")
    if not (np.all(np.isfinite(z)) and np.all(np.isfinite(rho)) and np.all(rho > 0.0)):
        raise ValueError("z must be finite and rho finite and positive")
    if np.any(z > 0.0):
        raise ValueError("z is positive up with 0 at the surface: every sample must have z <= 0")
    below = -z
    order = np.argsort(below)
    below, rho = below[order], rho[order]
    if np.any(np.diff(below) <= 0.0):
        raise ValueError("z has a depth twice: give each depth once")
    total = below[-1] if depth is None else float(depth)
    if not (math.isfinite(total) and total > 0.0 and total >= below[-1] - 1e-9 * total):
        raise ValueError(f"the depth must be positive and at least the deepest sample's, not {depth!r}")
    if not (isinstance(levels, int) and levels >= 16):
        raise ValueError("levels must be a whole number from 16")

    d = np.linspace(0.0, total, levels + 1)
    r = np.interp(d, below, rho)  # constant beyond the first and the last sample
    step = d[1] - d[0]
    reference = float(np.mean(r))
    n2 = np.maximum(gravity / reference * np.gradient(r, step), 0.0)
    if not np.any(n2[1:-1] > 0.0):
        raise ValueError("the profile has no stable stratification: no internal waves to fit")

    # -D2 on the interior levels (w = 0 at both ends), and (-D2)^{-1} diag(N^2).
    m = levels - 1
    minus_d2 = (np.diag(np.full(m, 2.0)) - np.diag(np.ones(m - 1), 1) - np.diag(np.ones(m - 1), -1)) / (step * step)
    # Its eigenvalues are those of the symmetric S = N (-D2)^{-1} N (N = diag(sqrt(N^2))), whose
    # eigenvector u gives the mode w = (-D2)^{-1} N u.
    root = np.sqrt(n2[1:-1])
    inverse = np.linalg.inv(minus_d2)
    values, vectors = np.linalg.eigh(root[:, None] * inverse * root[None, :])
    c1 = math.sqrt(values[-1])
    mode = np.abs(inverse @ (root * vectors[:, -1]))
    mode_depth = float(d[1:-1][np.argmax(mode)])

    # The pycnocline's depth: the centroid of N^2 over its peak (where it exceeds half its largest),
    # which a resampled profile's flat top of N^2 would leave to the grid.
    top = int(np.argmax(n2))
    first_level, last_level = top, top
    while first_level > 0 and n2[first_level - 1] >= 0.5 * n2[top]:
        first_level -= 1
    while last_level < levels and n2[last_level + 1] >= 0.5 * n2[top]:
        last_level += 1
    peak = slice(first_level, last_level + 1)
    h1 = float(np.sum(d[peak] * n2[peak]) / np.sum(n2[peak]))
    h2 = total - h1
    if not (0.0 < h1 < total):
        raise ValueError("the pycnocline is at the surface or the bottom: no two layers to fit")
    rhor = 1.0 - c1 * c1 * (gravity * total - c1 * c1) / (gravity * gravity * h1 * h2)
    if not 0.0 < rhor < 1.0:
        raise ValueError(f"no two layers of depths {h1:g} m and {h2:g} m carry the profile's speed {c1:g} m/s")
    lower = float(np.mean(r[d >= h1]))
    return TwoLayers(h1=h1, h2=h2, rhor=rhor, upper_density=rhor * lower, lower_density=lower, c1=c1,
                     mode_depth=mode_depth, gravity=gravity)


def density_teos10(z, absolute_salinity, conservative_temperature, latitude):
    """In-situ density (kg/m^3) from absolute salinity (g/kg) and conservative temperature (deg C)
    at heights z (m, positive up) and a latitude (degrees), through TEOS-10 (Debian's python3-gsw):
    for two_layer(z, density_teos10(...))."""
    try:
        import gsw
    except ImportError as e:
        raise ImportError("density_teos10 needs TEOS-10's gsw (Debian: python3-gsw)") from e
    pressure = gsw.p_from_z(np.asarray(z, dtype=float), latitude)
    return np.asarray(gsw.rho(absolute_salinity, conservative_temperature, pressure), dtype=float)


def bottom_from_transect(x, depth, setup, points):
    """The deck's bottom on a grid of `points` along one period: a bathymetry transect (x in m along
    the channel, depth in m, positive down) over one period from its first x, resampled linearly
    (periodically) at x_j = x[0] + l 2 pi j/points (l the setup's length scale), as the height above
    the layers' still bottom (upper_depth + lower_depth) in model units. How far the bottom's
    expansion reaches is judged by the simulator at its start (the warning on a bottom beyond it),
    as for any bottom."""
    x = np.asarray(x, dtype=float)
    depth = np.asarray(depth, dtype=float)
    if x.ndim != 1 or x.shape != depth.shape or x.size < 2:
        raise ValueError("x and depth must be two sequences of the same length, at least 2 samples")
    if not (np.all(np.isfinite(x)) and np.all(np.isfinite(depth)) and np.all(np.diff(x) > 0.0)):
        raise ValueError("x must increase and x and depth be finite")
    if x[-1] - x[0] > setup.period * (1.0 + 1e-12):
        raise ValueError(f"the transect spans {x[-1] - x[0]:g} m, more than the period {setup.period:g} m")
    still = setup.upper_depth + setup.lower_depth
    if np.any(depth <= setup.upper_depth):
        raise ValueError(f"the bottom rises into the upper layer (depth <= {setup.upper_depth:g} m)")
    grid = x[0] + setup.length_scale * 2.0 * math.pi * np.arange(points) / points
    at = np.interp(grid, x, depth, period=setup.period)
    return setup.length(still - at)


def wavemaker_options(setup, branch, amplitude, *, period=None, wavelength=None, x=None, width=None):
    """The run options of a wavemaker zone given in metres and seconds: a train of `branch`
    ("surface" or "interface") of this period (s) or wavelength (m), of amplitude (m, the branch's
    own elevation), from a zone centred at x (m from the channel's start; else the simulator's
    default) of width (m; else two wavelengths). For run(deck, **options) or command_options."""
    if (period is None) == (wavelength is None):
        raise ValueError("give the train's period (s) or its wavelength (m), one of them")
    k = setup.wavenumber_of_period(period, branch) if period is not None else setup.wavenumber_of_wavelength(wavelength)
    options = {"wavemaker": f"{branch}:{float(k)!r}:{float(setup.length(amplitude))!r}"}
    if x is not None:
        options["wavemaker_x"] = float(setup.length(x))
    if width is not None:
        options["wavemaker_width"] = float(setup.length(width))
    return options


def jonswap_sea(path, peak_wavenumber, hupper, hlower, rhor, *, branch="interface", gamma=3.3, seed=0, trains=64,
                band=(0.5, 2.0)):
    """Writes the spectrum file of an irregular sea for --wavemaker-spectrum (lines "K AMPLITUDE
    PHASE") and returns its rows: `trains` frequencies at the midpoints of equal steps over
    band times the peak's (the frequency of the branch at peak_wavenumber, in the model's units
    with layers hupper, hlower, rhor), amplitudes sqrt(2 S(omega) d omega) of the JONSWAP shape
    S = omega^-5 exp(-5/4 (omega_p/omega)^4) gamma^exp(-(omega - omega_p)^2/(2 s^2 omega_p^2))
    (s = 0.07 below the peak, 0.09 above), scaled so that the significant height 4 sqrt(sum a^2/2)
    is 1 (--wavemaker's AMPLITUDE is then the sea's), wavenumbers from the branch's dispersion and
    phases uniform from numpy's generator seeded with `seed` (the same seed, the same sea)."""
    if not (peak_wavenumber > 0 and gamma >= 1 and trains >= 1 and 0 < band[0] < 1 < band[1]):
        raise ValueError("peak_wavenumber > 0, gamma >= 1, trains >= 1 and band (low < 1 < high) are needed")
    peak = float(linear.frequency(peak_wavenumber, hupper, hlower, rhor, branch))
    step = (band[1] - band[0]) * peak / trains
    omega = band[0] * peak + step * (np.arange(trains) + 0.5)
    width = np.where(omega <= peak, 0.07, 0.09)
    shape = omega ** -5.0 * np.exp(-1.25 * (peak / omega) ** 4) * gamma ** np.exp(
        -((omega - peak) ** 2) / (2.0 * width ** 2 * peak ** 2))
    amplitude = np.sqrt(2.0 * shape * step)
    amplitude /= 4.0 * np.sqrt(np.sum(amplitude ** 2) / 2.0)
    # The wavenumbers: the frequency rises with k on both branches; bisection to rounding.
    low, high = np.full(trains, 1e-9), np.full(trains, 2.0 * peak_wavenumber)
    while np.any(linear.frequency(high, hupper, hlower, rhor, branch) < omega):
        high = np.where(linear.frequency(high, hupper, hlower, rhor, branch) < omega, 2.0 * high, high)
    for _ in range(200):
        middle = 0.5 * (low + high)
        below = linear.frequency(middle, hupper, hlower, rhor, branch) < omega
        low, high = np.where(below, middle, low), np.where(below, high, middle)
    k = 0.5 * (low + high)
    phase = np.random.default_rng(seed).uniform(0.0, 2.0 * np.pi, trains)
    rows = np.column_stack([k, amplitude, phase])
    with open(path, "w") as f:
        f.write(f"# JONSWAP sea of the {branch} branch: peak k {peak_wavenumber!r}, gamma {gamma!r}, seed {seed}\n")
        f.write("# K AMPLITUDE PHASE (significant height 1)\n")
        for row in rows:
            f.write(f"{row[0]!r} {row[1]!r} {row[2]!r}\n")
    return rows
