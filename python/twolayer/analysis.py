"""The analyses a wave study repeats: waves split by branch and direction, their energy in a band
and a region, reflected and transmitted fractions, the energy flux through a section, and the
speed of a crest, a trough or a packet.

The split uses the linear kinematics of each Fourier mode over a flat bottom and still water
(twolayer.linear): d/dt (eta, zeta) = K (phi, psi), d/dt (phi, psi) = -G (eta, zeta) with
G = diag(1, 1 - r). The eigenvectors v_b of K G (omega_b^2 its eigenvalues, the larger the surface
branch) make the free waves; with the amplitudes A+ (time factor exp(-i omega t), travelling toward
the sign of k) and A- (exp(+i omega t)),
    (eta, zeta)^ = V (A+ + A-),    (phi, psi)^ = -i G V Omega^-1 (A+ - A-),
so each coefficient gives A+ and A- exactly. A wave of one branch travelling one way, set up by
linear theory, splits wholly into its own part; a nonlinear state splits into the linear waves it
holds, with its bound harmonics shared among them. The mean levels (k = 0) and the Nyquist mode
belong to no wave and are left out. The state needs the potentials: run with
netcdf_fields=["potentials"] (`--netcdf-fields potentials`).

Energies are of the lower layer's density and gravity 1, as the run's budget: a one-way linear wave
carries as much kinetic as potential energy, so its energy density is taken as twice the potential
one, r eta^2 + (1 - r) zeta^2, averaged over a wavelength by any region wider than a few wavelengths.
"""

import numpy as np
import xarray as xr

from . import linear

BRANCHES = (linear.SURFACE, linear.INTERFACE)
DIRECTIONS = (1, -1)


def _layers(ds):
    """h1, h2, r of a run's dataset; refuses a run with a stream (the split is for still water)."""
    stream = ds.attrs.get("USTRM", ds.attrs.get("option_stream", 0.0))
    if stream not in (0, 0.0):
        raise ValueError(f"the run has a stream of {stream}: the split into free waves holds in still water only "
                         "(run with stream=0)")
    try:
        h1, h2, r = float(ds.attrs["HUPPER"]), float(ds.attrs["HLOWER"]), float(ds.attrs["RHOR"])
    except KeyError as missing:
        raise ValueError(f"the dataset has no attribute {missing}: not a run of twolayer (open_run)") from None
    if not 0.0 <= r < 1.0:
        raise ValueError(f"RHOR = {r}: the interface carries no waves unless the upper layer is the lighter")
    return h1, h2, r


def _modes(k, h1, h2, r):
    """For each k != 0: V (eigenvectors of K G as columns, surface branch first) and omega (>0) of
    both branches, as arrays (len(k), 2, 2) and (len(k), 2)."""
    k11, k12, k21, k22 = linear._coupling(k, h1, h2, r)
    m = np.empty((len(k), 2, 2))
    m[:, 0, 0], m[:, 0, 1], m[:, 1, 0], m[:, 1, 1] = k11, k12 * (1.0 - r), k21, k22 * (1.0 - r)
    omega = np.stack([linear.frequency(k, h1, h2, r, b) for b in BRANCHES], axis=-1)
    # (M - w^2 I) v = 0: v = (m12, w^2 - m11) or (w^2 - m22, m21), the better conditioned of the two.
    v = np.empty((len(k), 2, 2))
    for b in range(2):
        w2 = omega[:, b] ** 2
        first = np.stack([m[:, 0, 1], w2 - m[:, 0, 0]], axis=-1)
        second = np.stack([w2 - m[:, 1, 1], m[:, 1, 0]], axis=-1)
        pick = np.linalg.norm(first, axis=-1) >= np.linalg.norm(second, axis=-1)
        vector = np.where(pick[:, None], first, second)
        v[:, :, b] = vector / np.linalg.norm(vector, axis=-1, keepdims=True)
    return v, omega


def split(ds, band=None):
    """The waves of a run by branch and direction of travel: a Dataset with eta and zeta over
    (branch, direction, time, x), branch "surface"/"interface" and direction 1 (toward +x) / -1,
    whose sum over both is eta and zeta without their means. `ds` holds eta, zeta, phi, psi over
    (time, x) and the run's attributes (open_run of a run with the potentials). With band=(k1, k2),
    only the wavenumbers k1 <= |k| <= k2."""
    missing = [name for name in ("eta", "zeta", "phi", "psi") if name not in ds]
    if missing:
        raise ValueError(f"the dataset lacks {', '.join(missing)}: run with netcdf_fields=['potentials']")
    h1, h2, r = _layers(ds)
    n = ds.sizes["x"]
    fields = [np.fft.fft(ds[name].transpose(..., "x").values, axis=-1) for name in ("eta", "zeta", "phi", "psi")]
    k = np.fft.fftfreq(n, 1.0 / n)
    q = np.abs(k)
    use = (q > 0) & (q < n // 2)
    if band is not None:
        use &= (q >= band[0]) & (q <= band[1])
    v, omega = _modes(q[use], h1, h2, r)
    x_hat = np.stack([f[..., use] for f in fields[:2]], axis=-1)                      # (..., k, 2)
    p_hat = np.stack([fields[2][..., use], fields[3][..., use] / (1.0 - r)], axis=-1)  # G^-1 (phi, psi)
    v_inverse = np.linalg.inv(v)
    s = np.einsum("kij,...kj->...ki", v_inverse, x_hat)
    d = 1j * omega * np.einsum("kij,...kj->...ki", v_inverse, p_hat)
    plus, minus = 0.5 * (s + d), 0.5 * (s - d)
    positive = k[use] > 0
    shape = ds["eta"].transpose(..., "x").shape
    out = {name: np.zeros((2, 2) + shape) for name in ("eta", "zeta")}
    for b in range(2):
        for i, direction in enumerate(DIRECTIONS):
            toward_plus = np.where(positive, plus[..., b], minus[..., b])
            amplitude = toward_plus if direction > 0 else np.where(positive, minus[..., b], plus[..., b])
            for c, name in enumerate(("eta", "zeta")):
                spectrum = np.zeros(shape, dtype=complex)
                spectrum[..., use] = v[:, c, b] * amplitude
                out[name][b, i] = np.fft.ifft(spectrum, axis=-1).real
    dims = ("branch", "direction") + ds["eta"].transpose(..., "x").dims
    coords = {"branch": list(BRANCHES), "direction": list(DIRECTIONS),
              **{d: ds[d] for d in dims[2:] if d in ds.coords}}
    attrs = {"HUPPER": h1, "HLOWER": h2, "RHOR": r}
    return xr.Dataset({name: (dims, values, {"long_name": f"{name} of the free waves of a branch travelling one way"})
                       for name, values in out.items()}, coords=coords, attrs=attrs)


def _in_region(x, region):
    """A mask of the x in the periodic interval region = (a, b) (b < a wraps round 2 pi)."""
    if region is None:
        return np.ones(len(x), dtype=bool)
    a, b = (np.mod(v, 2 * np.pi) for v in region)
    x = np.mod(x, 2 * np.pi)
    return (x >= a) & (x <= b) if a <= b else (x >= a) | (x <= b)


def energy(parts, region=None):
    """Energy (per unit crest width) of each part of split() within region = (a, b) of x, over
    (branch, direction, time): the integral of r eta^2 + (1 - r) zeta^2 over the region."""
    r = parts.attrs["RHOR"]
    dx = 2 * np.pi / parts.sizes["x"]
    density = r * parts["eta"] ** 2 + (1.0 - r) * parts["zeta"] ** 2
    mask = xr.DataArray(_in_region(parts["x"].values, region), dims="x")
    return (density.where(mask, 0.0).sum("x") * dx).rename("energy")


def fractions(ds, band, branch=linear.INTERFACE, direction=1, time=-1, reflected_region=None,
              transmitted_region=None):
    """Reflected and transmitted energy fractions of a wave of `branch` sent toward `direction`:
    the energy of that branch in the band (k1, k2) travelling back (reflected) and on (transmitted)
    at `time` (an index of ds.time), within each region (None: everywhere), over the energy the
    branch carried that way in the band at the first record. A dict with reflected, transmitted."""
    parts = split(ds.isel(time=[0, time]), band=band)
    sent = float(energy(parts).sel(branch=branch, direction=direction).isel(time=0))
    back = float(energy(parts, reflected_region).sel(branch=branch, direction=-direction).isel(time=1))
    on = float(energy(parts, transmitted_region).sel(branch=branch, direction=direction).isel(time=1))
    return {"reflected": back / sent, "transmitted": on / sent}


def energy_flux(parts, section):
    """Energy flux through x = section (positive toward +x) of each part of split(), over (branch,
    direction, time). A free wave carries its energy at the group velocity c_g(k): each part's
    coefficients are weighted by sqrt(c_g(|k|)) and r eta_w^2 + (1 - r) zeta_w^2 of the weighted
    fields at the section is the flux (of a single mode, c_g times the energy density; of a packet,
    to the change of c_g across its band)."""
    h1, h2, r = parts.attrs["HUPPER"], parts.attrs["HLOWER"], parts.attrs["RHOR"]
    n = parts.sizes["x"]
    k = np.fft.fftfreq(n, 1.0 / n)
    phase = np.exp(1j * k * section) / n
    rest = [d for d in parts["eta"].dims if d not in ("branch", "direction", "x")]
    result = np.zeros((2, 2) + tuple(parts.sizes[d] for d in rest))
    for b, branch in enumerate(BRANCHES):
        weight = np.zeros(n)
        weight[k != 0] = np.sqrt(linear.group_velocity(np.abs(k[k != 0]), h1, h2, r, branch))
        for i, direction in enumerate(DIRECTIONS):
            for name, factor in (("eta", r), ("zeta", 1.0 - r)):
                f = parts[name].isel(branch=b, direction=i).transpose(*rest, "x").values
                at = (np.fft.fft(f, axis=-1) * weight * phase).sum(axis=-1).real
                result[b, i] += direction * factor * at ** 2
    coords = {"branch": parts["branch"], "direction": parts["direction"],
              **{d: parts[d] for d in rest if d in parts.coords}}
    return xr.DataArray(result, dims=("branch", "direction", *rest), coords=coords, name="energy_flux")


def _series(coefficients, k, x, derivative=0):
    """The trigonometric interpolant sum c_k exp(i k x) (or its derivative) at x."""
    return ((1j * k) ** derivative * coefficients * np.exp(1j * k * x)).sum().real


def track(field, what="crest", start=None):
    """Positions over time of one crest ("crest", the maximum), trough ("trough", the minimum) or
    packet ("envelope", the maximum of the envelope |sum over k > 0 of 2 c_k exp(i k x)|^2) of a
    field over (time, x), found on the field's trigonometric interpolant by Newton's method from the
    nearest grid point: a DataArray over time, unwrapped (it goes on past 2 pi). `start`: the x to
    look near at the first time (default the extreme over the whole grid); afterwards each time looks
    near the position before, within a quarter of the period."""
    if what not in ("crest", "trough", "envelope"):
        raise ValueError(f"what is 'crest', 'trough' or 'envelope', not {what!r}")
    values = field.transpose("time", "x").values
    n = values.shape[1]
    x = 2 * np.pi * np.arange(n) / n
    k = np.fft.fftfreq(n, 1.0 / n)
    positions = []
    previous = start
    for row in values:
        if what == "envelope":
            spectrum = np.fft.fft(row) / n
            analytic = np.fft.ifft(np.where(k > 0, 2 * spectrum, 0.0)) * n
            row = np.abs(analytic) ** 2
        signed = -row if what == "trough" else row
        c = np.fft.fft(signed) / n
        c[np.abs(k) == n // 2] = 0.0
        if previous is None:
            i = int(np.argmax(signed))
        else:
            near = np.abs(np.angle(np.exp(1j * (x - previous)))) < np.pi / 2
            i = int(np.flatnonzero(near)[np.argmax(signed[near])])
        guess = x[i]
        for _ in range(50):
            step = _series(c, k, guess, 1) / _series(c, k, guess, 2)
            guess -= step
            if abs(step) < 1e-14:
                break
        if previous is not None:
            guess = previous + np.angle(np.exp(1j * (guess - previous)))
        positions.append(guess)
        previous = guess
    return xr.DataArray(positions, dims="time", coords={"time": field["time"]}, name=f"{what}_position")


def speed(positions):
    """The speed of a tracked position: the slope of the least-squares line through it over time."""
    return float(np.polyfit(positions["time"].values, positions.values, 1)[0])
