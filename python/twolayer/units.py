"""Physical units: a set-up in metres, seconds and kg/m^3 as deck parameters, and results back.

The model's units are a horizontal period of 2 pi and gravity 1 (docs/python.md, "Physical units").
A channel of period L metres under gravity g has the length scale l = L / (2 pi) and the time scale
tau = sqrt(l / g): a model length times l is metres, a model time times tau is seconds, a model
wavenumber over l is radians per metre. The density ratio is the upper layer's density over the
lower one's; energies are of the lower layer's density: a model energy (per unit crest width) times
rho_lower g l^3 is joules per metre of crest.

    from twolayer import units, recipes, run
    setup = units.Setup(period=20.0, upper_depth=0.1, lower_depth=0.15, upper_density=1000.0,
                        lower_density=1030.0)
    k = setup.wavenumber_of_period(8.0, "interface")      # model wavenumber of an 8 s interface wave
    deck = recipes.deck(recipes.packet(on="interface", carrier=k, amplitude=setup.length(0.003)),
                        m=10, **setup.deck_parameters(time_step=0.02, duration=60.0))
    ds = setup.physical(run(deck, stream=0.0, window="off"))   # x in m, time in s, eta in m
"""

import dataclasses
import math

import numpy as np

from . import linear

# How each quantity of the results scales: the powers of (l, tau, rho_lower g) a model value is
# multiplied by, and its CF units.
_LENGTH = (1, 0, 0, "m")
_SCALES = {
    "x": _LENGTH, "eta": _LENGTH, "zeta": _LENGTH, "bottom": _LENGTH, "beta": _LENGTH,
    "eta_hat": _LENGTH, "zeta_hat": _LENGTH,
    "time": (0, 1, 0, "s"), "time_coefficients": (0, 1, 0, "s"),
    "wavenumber": (-1, 0, 0, "rad m-1"),
    "phi": (2, -1, 0, "m2 s-1"), "psi": (2, -1, 0, "m2 s-1"),
    "surface_mass": (2, 0, 0, "m2"), "volume_upper": (2, 0, 0, "m2"), "volume_lower": (2, 0, 0, "m2"),
    "surface_flux": (2, -1, 0, "m2 s-1"),
}
_ENERGY = (3, 0, 1, "J m-1")
_ENERGIES = ("kinetic_energy_upper", "kinetic_energy_lower", "potential_energy_surface",
             "potential_energy_interface", "energy", "filter_removed_energy", "filter_removed_energy_total")


@dataclasses.dataclass(frozen=True)
class Setup:
    """A two-layer channel in SI units: period (m, the length of the periodic domain), the still
    layer depths (m), the densities (kg/m^3) and gravity (m/s^2)."""

    period: float
    upper_depth: float
    lower_depth: float
    upper_density: float = 1000.0
    lower_density: float = 1025.0
    gravity: float = 9.81

    def __post_init__(self):
        for name in ("period", "lower_density", "gravity"):
            if not (getattr(self, name) > 0.0 and math.isfinite(getattr(self, name))):
                raise ValueError(f"{name} must be a positive number, not {getattr(self, name)!r}")
        for name in ("upper_depth", "lower_depth", "upper_density"):
            if not (getattr(self, name) >= 0.0 and math.isfinite(getattr(self, name))):
                raise ValueError(f"{name} must be a number >= 0, not {getattr(self, name)!r}")

    @property
    def length_scale(self):
        """Metres in one model length: the period over 2 pi."""
        return self.period / (2.0 * math.pi)

    @property
    def time_scale(self):
        """Seconds in one model time: sqrt(length scale / gravity)."""
        return math.sqrt(self.length_scale / self.gravity)

    @property
    def rhor(self):
        return self.upper_density / self.lower_density

    # From SI to the model.
    def length(self, metres):
        """A length, depth or amplitude in metres as a model length."""
        return np.asarray(metres, dtype=float) / self.length_scale if np.ndim(metres) else metres / self.length_scale

    def time(self, seconds):
        """A time in seconds as a model time."""
        return np.asarray(seconds, dtype=float) / self.time_scale if np.ndim(seconds) else seconds / self.time_scale

    def wavenumber_of_wavelength(self, wavelength):
        """The model wavenumber (waves per period) of a wavelength in metres."""
        return self.period / wavelength

    def wavenumber_of_period(self, wave_period, branch=linear.SURFACE):
        """The model wavenumber of the free linear wave of `branch` whose period is `wave_period`
        seconds (the frequency rises with the wavenumber on both branches; bisection to rounding)."""
        omega = 2.0 * math.pi * self.time_scale / wave_period
        h1, h2, r = self.length(self.upper_depth), self.length(self.lower_depth), self.rhor

        def frequency(k):
            return float(linear.frequency(k, h1, h2, r, branch))

        low, high = 1e-12, 1.0
        while frequency(high) < omega:
            high *= 2.0
            if high > 1e12:
                raise ValueError(f"no {branch} wave has the period {wave_period} s on these layers")
        for _ in range(200):
            middle = 0.5 * (low + high)
            if middle in (low, high):
                break
            low, high = (middle, high) if frequency(middle) < omega else (low, middle)
        return 0.5 * (low + high)

    def deck_parameters(self, time_step=None, duration=None):
        """hupper, hlower and rhor of the deck; with time_step (s) and duration (s) also tref, ndiv
        and nstep: DT = tref / ndiv is the time step and nstep steps last at least the duration."""
        parameters = {"hupper": float(self.length(self.upper_depth)), "hlower": float(self.length(self.lower_depth)),
                      "rhor": self.rhor}
        if time_step is not None:
            dt = self.time(time_step)
            parameters.update(tref=dt, ndiv=1)
            if duration is not None:
                parameters["nstep"] = math.ceil(duration / time_step * (1.0 - 1e-12))
        return parameters

    # From the model to SI.
    def physical(self, ds):
        """A copy of a run's dataset (open_run, run) in SI units: coordinates and variables scaled and
        given CF `units` attributes; the set-up as attributes. The classic surface energy of unit 12
        (no density in it) and quantities without a unit stay in model units."""
        factors = {**_SCALES, **{name: _ENERGY for name in _ENERGIES}}
        g = self.lower_density * self.gravity
        out = ds.copy()
        for name in list(out.coords) + list(out.data_vars):
            if name not in factors:
                continue
            p_length, p_time, p_weight, unit = factors[name]
            factor = self.length_scale ** p_length * self.time_scale ** p_time * g ** p_weight
            attrs = {**out[name].attrs, "units": unit}
            out = out.assign_coords({name: out[name] * factor}) if name in out.coords else out.assign(
                {name: out[name] * factor})
            out[name].attrs = attrs
        out.attrs.update({f"setup_{f.name}": getattr(self, f.name) for f in dataclasses.fields(self)})
        return out
