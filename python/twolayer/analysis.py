"""The analyses a wave study repeats, on a row (time, x) or a plane (time, y, x): waves split by
branch and direction, their energy in a band and a region, reflected and transmitted fractions
(against a background run), the energy flux through a section, band-limited slope and roughness
maps, and the speed of a crest, a trough or a packet.

The split uses the linear kinematics of each Fourier mode over a flat bottom and still water
(twolayer.linear): d/dt (eta, zeta) = K (phi, psi), d/dt (phi, psi) = -G (eta, zeta) with
G = diag(1, 1 - r), K depending on the length |k| of the wave vector only. The eigenvectors v_b of
K G (omega_b^2 its eigenvalues, the larger the surface branch) make the free waves; with the
amplitudes A+ (time factor exp(-i omega t), travelling along the wave vector k) and A-
(exp(+i omega t), travelling against it),
    (eta, zeta)^ = V (A+ + A-),    (phi, psi)^ = -i G V Omega^-1 (A+ - A-),
so each coefficient gives A+ and A- exactly. A wave of one branch travelling one way, set up by
linear theory, splits wholly into its own part; a nonlinear state splits into the linear waves it
holds, with its bound harmonics shared among them. The mean levels (k = 0) and the Nyquist rows and
columns belong to no wave and are left out. The state needs the potentials: run with
netcdf_fields=["potentials"] (`--netcdf-fields potentials`).

On a plane a direction of travel is counted along a heading, an angle from x toward y: a wave goes
forward (+1) when its direction of travel has a positive component along the heading, back (-1)
when negative; a wave travelling exactly across the heading is counted by its side (forward when
it travels to the heading's left, counter-clockwise). On a row, heading 0 is toward +x.

Energies are of the lower layer's density and gravity 1, as the run's budget: a one-way linear wave
carries as much kinetic as potential energy, so its energy density is taken as twice the potential
one, r eta^2 + (1 - r) zeta^2, averaged over a wavelength by any region wider than a few wavelengths.
On a row it is integrated over x (energy per unit crest width), on a plane over x and y.
"""

import math
from typing import NamedTuple

import numpy as np
import xarray as xr

from . import linear

BRANCHES = (linear.SURFACE, linear.INTERFACE)
DIRECTIONS = (1, -1)
FIELDS = ("eta", "zeta", "phi", "psi")


class Section(NamedTuple):
    """A straight line across a plane through `position` (x, y), its normal at `heading` (an angle
    from x toward y); the flux through it counts positive along the heading. With `length` None the
    line is closed on the periodic plane, which it must be able to: it runs along (2 pi p, LY q)
    for whole p, q. With a length it is the segment of that length centred on the position, at
    any heading."""
    position: tuple
    heading: float = 0.0
    length: float = None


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


# ---------------------------------------------------------------------------------------------
# The grid of a row or a plane, and its Fourier coefficients


def _horizontal(ds):
    """The horizontal dimensions of a dataset: ("x",) for a row, ("y", "x") for a plane."""
    return ("y", "x") if "y" in ds.dims else ("x",)


def _geometry(ds):
    """(Nx, Ny, LY) of a row's or a plane's dataset; Ny = 1 on a row. LY is the run's attribute
    length_y, else the y coordinate's period, else Ny times its spacing."""
    nx = ds.sizes["x"]
    if "y" not in ds.dims:
        return nx, 1, 2.0 * math.pi
    ny = ds.sizes["y"]
    length = ds.attrs.get("length_y", ds["y"].attrs.get("period") if "y" in ds.coords else None)
    if length is None:
        y = ds["y"].values
        length = ny * (y[1] - y[0]) if ny > 1 else 2.0 * math.pi
    return nx, ny, float(length)


def _wave_vectors(nx, ny, length_y):
    """Wave counts (cx, cy) and physical wave vectors (kx, ky) of each coefficient, (Ny, Nx) in FFT order."""
    cx, cy = np.meshgrid(np.fft.fftfreq(nx, 1.0 / nx), np.fft.fftfreq(ny, 1.0 / ny))
    return cx, cy, cx, 2.0 * math.pi * cy / length_y


def _free(cx, cy, nx, ny):
    """The coefficients that make free waves: k != 0, off the Nyquist column and row."""
    return ((cx != 0) | (cy != 0)) & (np.abs(cx) < nx / 2) & (np.abs(cy) < max(ny / 2, 1))


def _spectrum(da, dims):
    """Fourier coefficients of a field over (..., Ny, Nx) (a row as Ny = 1), unnormalised."""
    values = da.transpose(..., *dims).values
    if len(dims) == 1:
        values = values[..., None, :]
    return np.fft.fft2(values, axes=(-2, -1))


def _synthesis(spectrum, dims):
    values = np.fft.ifft2(spectrum, axes=(-2, -1)).real
    return values[..., 0, :] if len(dims) == 1 else values


def _check_band(band):
    """Refuses a band that selects no wavenumbers by its form: (k1, k2) with 0 <= k1 <= k2, finite."""
    if band is None:
        return None
    try:
        k1, k2 = (float(k) for k in band)
    except (TypeError, ValueError):
        raise ValueError(f"a band is two wavenumbers (k1, k2), not {band!r}") from None
    if not (math.isfinite(k1) and math.isfinite(k2)):
        raise ValueError(f"the band ({k1}, {k2}) is not two finite wavenumbers")
    if k1 < 0 or k2 < 0:
        raise ValueError(f"the band ({k1}, {k2}) bounds |k|, which is not negative: give 0 <= k1 <= k2")
    if k1 > k2:
        raise ValueError(f"the band ({k1}, {k2}) is reversed: give k1 <= k2")
    return k1, k2


def _in_band(q, use, band, nx, ny):
    """use & (k1 <= q <= k2), refused when nothing of the grid's free waves is left."""
    band = _check_band(band)
    if band is None:
        return use
    inside = use & (q >= band[0]) & (q <= band[1])
    if not inside.any():
        raise ValueError(f"no wavenumber of the {nx} x {ny} grid lies in the band {band[0]:g} <= |k| <= {band[1]:g} "
                         f"(its free waves have {q[use].min():.6g} <= |k| <= {q[use].max():.6g})")
    return inside


def _heading_signs(kx, ky, heading):
    """+1 where a wave travelling along k goes forward along `heading`, -1 where back; a wave vector
    across the heading counts by its side (+1 counter-clockwise from the heading). Odd in k."""
    ex, ey = math.cos(heading), math.sin(heading)
    along, across = kx * ex + ky * ey, ky * ex - kx * ey
    crossing = np.abs(along) <= 1e-12 * np.hypot(kx, ky)
    return np.where(crossing, np.where(across >= 0, 1.0, -1.0), np.sign(along))


def _check_heading(heading):
    heading = float(heading)
    if not math.isfinite(heading):
        raise ValueError(f"the heading {heading} is not an angle")
    return heading


# ---------------------------------------------------------------------------------------------
# Waves by branch and direction


def split(ds, band=None, heading=0.0):
    """The waves of a run by branch and direction of travel: a Dataset with eta and zeta over
    (branch, direction, time, x) on a row or (branch, direction, time, y, x) on a plane, branch
    "surface"/"interface" and direction 1 (forward along `heading`, an angle from x toward y; on a
    row heading 0 is toward +x) / -1, whose sum over both is eta and zeta without their means. `ds`
    holds eta, zeta, phi, psi and the run's attributes (open_run of a run with the potentials). With
    band=(k1, k2), only the wave vectors of length k1 <= |k| <= k2."""
    missing = [name for name in FIELDS if name not in ds]
    if missing:
        raise ValueError(f"the dataset lacks {', '.join(missing)}: run with netcdf_fields=['potentials']")
    h1, h2, r = _layers(ds)
    heading = _check_heading(heading)
    dims = _horizontal(ds)
    nx, ny, length_y = _geometry(ds)
    fields = [_spectrum(ds[name], dims) for name in FIELDS]
    cx, cy, kx, ky = _wave_vectors(nx, ny, length_y)
    q = np.hypot(kx, ky)
    use = _in_band(q, _free(cx, cy, nx, ny), band, nx, ny)
    v, omega = _modes(q[use], h1, h2, r)
    x_hat = np.stack([f[..., use] for f in fields[:2]], axis=-1)                      # (..., k, 2)
    p_hat = np.stack([fields[2][..., use], fields[3][..., use] / (1.0 - r)], axis=-1)  # G^-1 (phi, psi)
    v_inverse = np.linalg.inv(v)
    s = np.einsum("kij,...kj->...ki", v_inverse, x_hat)
    d = 1j * omega * np.einsum("kij,...kj->...ki", v_inverse, p_hat)
    along, against = 0.5 * (s + d), 0.5 * (s - d)
    forward = (_heading_signs(kx, ky, heading)[use] > 0)[:, None]
    travelling = {1: np.where(forward, along, against), -1: np.where(forward, against, along)}
    field_dims = ds["eta"].transpose(..., *dims).dims
    shape = ds["eta"].transpose(..., *dims).shape
    spectral_shape = shape if len(dims) == 2 else shape[:-1] + (1, nx)
    out = {name: np.zeros((2, 2) + shape) for name in ("eta", "zeta")}
    for b in range(2):
        for i, direction in enumerate(DIRECTIONS):
            amplitude = travelling[direction][..., b]
            for c, name in enumerate(("eta", "zeta")):
                spectrum = np.zeros(spectral_shape, dtype=complex)
                spectrum[..., use] = v[:, c, b] * amplitude
                out[name][b, i] = _synthesis(spectrum, dims)
    all_dims = ("branch", "direction") + field_dims
    coords = {"branch": list(BRANCHES), "direction": list(DIRECTIONS),
              **{d: ds[d] for d in field_dims if d in ds.coords}}
    attrs = {"HUPPER": h1, "HLOWER": h2, "RHOR": r, "heading": heading}
    if len(dims) == 2:
        attrs["length_y"] = length_y
    long_name = "{} of the free waves of a branch travelling one way"
    return xr.Dataset({name: (all_dims, values, {"long_name": long_name.format(name)}) for name, values in out.items()},
                      coords=coords, attrs=attrs)


# ---------------------------------------------------------------------------------------------
# Energies in regions, fractions


def _in_region(x, region, period=2.0 * math.pi):
    """A mask of the x in the periodic interval region = (a, b) (b < a wraps round the period)."""
    if region is None:
        return np.ones(len(x), dtype=bool)
    a, b = (np.mod(float(v), period) for v in region)
    x = np.mod(x, period)
    return (x >= a) & (x <= b) if a <= b else (x >= a) | (x <= b)


def _region_mask(parts, region):
    """The points of a region: None (everywhere), (a, b) in x, {"x": (a, b), "y": (c, d)} (either or
    both; periodic intervals), or a boolean mask over the horizontal dimensions (DataArray or array)."""
    dims = _horizontal(parts)
    if region is None:
        return xr.DataArray(True)
    if isinstance(region, xr.DataArray) or isinstance(region, np.ndarray):
        mask = region if isinstance(region, xr.DataArray) else xr.DataArray(np.asarray(region), dims=dims)
        if not set(mask.dims) <= set(dims) or mask.dtype != bool:
            raise ValueError(f"a region mask is boolean over {dims}, not {mask.dtype} over {mask.dims}")
        return mask
    if not isinstance(region, dict):
        region = {"x": region}
    unknown = set(region) - set(dims)
    if unknown:
        raise ValueError(f"a region bounds {' and '.join(dims)}, not {', '.join(sorted(unknown))}")
    _, _, length_y = _geometry(parts)
    mask = xr.DataArray(True)
    for name, interval in region.items():
        period = 2.0 * math.pi if name == "x" else length_y
        mask = mask & xr.DataArray(_in_region(parts[name].values, interval, period), dims=name)
    return mask


def energy(parts, region=None):
    """Energy of each part of split() within a region, over (branch, direction, time): the integral
    of r eta^2 + (1 - r) zeta^2 over the region's x (a row: energy per unit crest width) or x and y
    (a plane). region: None (everywhere), (a, b) of x, {"x": (a, b), "y": (c, d)} (periodic
    intervals), or a boolean mask over (y, x). NaN where the fields are NaN."""
    r = parts.attrs["RHOR"]
    dims = _horizontal(parts)
    nx, ny, length_y = _geometry(parts)
    cell = 2.0 * math.pi / nx * (length_y / ny if len(dims) == 2 else 1.0)
    density = r * parts["eta"] ** 2 + (1.0 - r) * parts["zeta"] ** 2
    mask = _region_mask(parts, region)
    return (density.where(mask, 0.0).sum(dims, skipna=False) * cell).rename("energy")


def fractions(ds, band, branch=linear.INTERFACE, direction=1, time=-1, reflected_region=None,
              transmitted_region=None, heading=0.0, background=None):
    """Reflected and transmitted energy fractions of a wave of `branch` sent toward `direction`
    (1 forward along `heading`, -1 back): the energy of that branch in the band (k1, k2) travelling
    back (reflected) and on (transmitted) at `time` (an index of ds.time, not the first), within
    each region (None: everywhere; as energy() takes them), over the energy the branch carried that
    way in the band at the first record. A dict with reflected, transmitted.

    With `background` (the same run without the feature: twins.Twins.background), the reflected
    energy is that of the difference of the two runs' backward waves: what the feature reflects
    beyond what the background sends back (its own nonlinearity, the absorbing layers). A Twins
    given as `ds` is read as its feature run against its background.

    Refused with a sentence: a band that is not (k1 <= k2) of finite non-negative wavenumbers or
    holds none of the grid's, a run of one record, a time that is the first record, nothing sent.
    NaN where the records measured are NaN."""
    if background is None and hasattr(ds, "background") and hasattr(ds, "feature"):
        ds, background = ds.feature, ds.background
    if branch not in BRANCHES:
        raise ValueError(f"branch must be {linear.SURFACE!r} or {linear.INTERFACE!r}, not {branch!r}")
    if direction not in DIRECTIONS:
        raise ValueError(f"direction is 1 (forward along the heading) or -1, not {direction!r}")
    if _check_band(band) is None:
        raise ValueError("fractions need a band (k1, k2) of the waves sent")
    records = ds.sizes.get("time", 0)
    if records < 2:
        raise ValueError(f"the run has {records} record{'s' if records != 1 else ''}: a fraction compares a later "
                         "record with the first, which holds what was sent")
    try:
        index = range(records)[time]
    except (IndexError, TypeError):
        raise ValueError(f"time is an index of the run's {records} records, not {time!r}") from None
    if index == 0:
        raise ValueError("time picks the first record, which holds what was sent: pick a later one")
    chosen = ds.isel(time=[0, index])
    parts = split(chosen, band=band, heading=heading)
    sent = float(energy(parts).sel(branch=branch, direction=direction).isel(time=0))
    if sent == 0.0:
        raise ValueError(f"the first record holds no {branch} waves travelling "
                         f"{'forward' if direction > 0 else 'back'} in the band {tuple(band)}: nothing was sent")
    reflected_parts = parts
    if background is not None:
        from .twins import aligned

        reflected_parts = parts - split(aligned(chosen, background), band=band, heading=heading)
        reflected_parts.attrs = parts.attrs
    back = float(energy(reflected_parts, reflected_region).sel(branch=branch, direction=-direction).isel(time=1))
    on = float(energy(parts, transmitted_region).sel(branch=branch, direction=direction).isel(time=1))
    return {"reflected": back / sent, "transmitted": on / sent}


# ---------------------------------------------------------------------------------------------
# Energy flux through a section


def _closing_line(heading, length_y, nx, ny):
    """Whole (p, q) with the line across `heading`, (-sin, cos) of it, along (2 pi p, LY q); the
    shortest such closed line on the grid's wave counts, or ValueError naming the nearest heading."""
    ps, qs = np.meshgrid(np.arange(-(nx // 2), nx // 2 + 1), np.arange(-(ny // 2), ny // 2 + 1))
    ps, qs = ps.ravel(), qs.ravel()
    keep = (np.gcd(ps, qs) == 1)
    ps, qs = ps[keep], qs[keep]
    normals = np.arctan2(-2.0 * math.pi * ps, length_y * qs)  # the heading whose line runs along (p, q)
    offset = np.abs((normals - heading + math.pi) % (2.0 * math.pi) - math.pi)
    best = int(np.argmin(offset))
    if offset[best] > 1e-9:
        raise ValueError(f"a section across the heading {heading:.6g} rad does not close on the {2 * math.pi:.6g} x "
                         f"{length_y:.6g} period; the nearest heading whose section does is {normals[best]:.6g} rad")
    return int(ps[best]), int(qs[best])


def energy_flux(parts, section):
    """Energy flux through a section of each part of split(), over (branch, direction, time). On a
    row the section is x = section, the flux per unit crest width positive toward +x. On a plane it
    is a Section (a line through a position, across a heading, positive along the heading: closed
    on the periodic plane, or a segment of a given length) or a number x0, the line x = x0 across
    the plane; the flux is integrated along the line (LY for x = x0). A closed line is integrated
    exactly, mode by mode; a segment by the midpoint rule on points a quarter of a grid spacing
    apart (exact for a segment across the whole period).

    A free wave carries its energy at the group velocity c_g(k), along its direction of travel: each
    part's coefficients are weighted by sqrt(c_g(|k|) |cos a|), a the angle between the wave's
    travel and the section's normal, and r eta_w^2 + (1 - r) zeta_w^2 of the weighted fields on the
    section (the waves crossing it backward counted negative) is the flux: of a single mode, c_g
    cos a times its energy density; of a packet, to the change of c_g across its band."""
    if "y" not in parts.dims:
        return _row_flux(parts, section)
    h1, h2, r = parts.attrs["HUPPER"], parts.attrs["HLOWER"], parts.attrs["RHOR"]
    if not isinstance(section, Section):
        section = Section((float(section), 0.0), 0.0)
    heading = _check_heading(section.heading)
    nx, ny, length_y = _geometry(parts)
    cx, cy, kx, ky = _wave_vectors(nx, ny, length_y)
    k = np.hypot(kx, ky)
    free = k > 0
    x0, y0 = (float(c) for c in section.position)
    if section.length is None:
        p, q = _closing_line(heading, length_y, nx, ny)
        length = math.hypot(2.0 * math.pi * p, length_y * q)
        line_count = (cx * p + cy * q).astype(int).ravel()          # each mode's whole waves along the line
        line_count -= line_count.min()
        phase = (np.exp(1j * (kx * x0 + ky * y0)) / (nx * ny)).ravel()

        def power(coefficients):
            return length * np.array([_line_power(row * phase, line_count) for row in coefficients])
    else:
        length = float(section.length)
        if not (length > 0 and math.isfinite(length)):
            raise ValueError(f"a section's length is a positive number, not {section.length!r}")
        spacing = 0.25 * min(2.0 * math.pi / nx, length_y / ny)
        count = int(math.ceil(length / spacing))
        s = (np.arange(count) + 0.5) * (length / count) - 0.5 * length
        points = (x0 - s * math.sin(heading), y0 + s * math.cos(heading))

        def power(coefficients):
            return _segment_power(coefficients / (nx * ny), kx.ravel(), ky.ravel(), points) * (length / count)
    normal = np.zeros_like(k)
    normal[free] = (kx[free] * math.cos(heading) + ky[free] * math.sin(heading)) / k[free]
    travel = _heading_signs(kx, ky, parts.attrs.get("heading", 0.0))
    rest = [d for d in parts["eta"].dims if d not in ("branch", "direction", "y", "x")]
    result = np.zeros((2, 2) + tuple(parts.sizes[d] for d in rest))
    for b, branch in enumerate(BRANCHES):
        speed = np.zeros_like(k)
        speed[free] = linear.group_velocity(k[free], h1, h2, r, branch)
        for i, direction in enumerate(DIRECTIONS):
            crossing = direction * travel * normal * speed    # the normal group velocity, signed
            for name, factor in (("eta", r), ("zeta", 1.0 - r)):
                f = parts[name].isel(branch=b, direction=i).transpose(*rest, "y", "x").values
                weighted = np.fft.fft2(f, axes=(-2, -1)).reshape(-1, ny * nx)
                for sign in (1.0, -1.0):
                    w = np.sqrt(np.maximum(sign * crossing, 0.0)).ravel()
                    result[b, i] += sign * factor * power(weighted * w).reshape(result.shape[2:])
    coords = {"branch": parts["branch"], "direction": parts["direction"],
              **{d: parts[d] for d in rest if d in parts.coords}}
    return xr.DataArray(result, dims=("branch", "direction", *rest), coords=coords, name="energy_flux")


def _line_power(coefficients, line_count):
    """sum over m of |sum of the coefficients of the modes with m waves along the line|^2: the mean
    square of the field on the line."""
    re = np.bincount(line_count, weights=coefficients.real)
    im = np.bincount(line_count, weights=coefficients.imag)
    return float((re * re + im * im).sum())


def _segment_power(coefficients, kx, ky, points, chunk=64):
    """sum over the points of the squares of the real fields of `coefficients` (rows; modes at
    (kx, ky)) there, by direct sums of the modes, a chunk of points at a time."""
    use = np.flatnonzero(np.any(coefficients != 0, axis=0))
    c, kx, ky = coefficients[:, use], kx[use], ky[use]
    total = np.zeros(coefficients.shape[0])
    for start in range(0, len(points[0]), chunk):
        px, py = points[0][start:start + chunk], points[1][start:start + chunk]
        values = (c @ np.exp(1j * (np.outer(kx, px) + np.outer(ky, py)))).real
        total += (values * values).sum(axis=1)
    return total


def _row_flux(parts, section):
    """energy_flux on a row: through x = section, per unit crest width."""
    if isinstance(section, Section):
        raise ValueError("on a row a section is a position x")
    h1, h2, r = parts.attrs["HUPPER"], parts.attrs["HLOWER"], parts.attrs["RHOR"]
    n = parts.sizes["x"]
    k = np.fft.fftfreq(n, 1.0 / n)
    phase = np.exp(1j * k * section) / n
    sign = 1.0 if math.cos(parts.attrs.get("heading", 0.0)) >= 0 else -1.0
    rest = [d for d in parts["eta"].dims if d not in ("branch", "direction", "x")]
    result = np.zeros((2, 2) + tuple(parts.sizes[d] for d in rest))
    for b, branch in enumerate(BRANCHES):
        weight = np.zeros(n)
        weight[k != 0] = np.sqrt(linear.group_velocity(np.abs(k[k != 0]), h1, h2, r, branch))
        for i, direction in enumerate(DIRECTIONS):
            for name, factor in (("eta", r), ("zeta", 1.0 - r)):
                f = parts[name].isel(branch=b, direction=i).transpose(*rest, "x").values
                at = (np.fft.fft(f, axis=-1) * weight * phase).sum(axis=-1).real
                result[b, i] += sign * direction * factor * at ** 2
    coords = {"branch": parts["branch"], "direction": parts["direction"],
              **{d: parts[d] for d in rest if d in parts.coords}}
    return xr.DataArray(result, dims=("branch", "direction", *rest), coords=coords, name="energy_flux")


def crossed_energy(parts, section):
    """The energy each part of split() carried through the section since the first record, over
    (branch, direction, time): the time integral of energy_flux by trapezoids. Measured where the
    waves cross, it holds where an absorbing layer beyond the section damps them (the energy in a
    region would not)."""
    flux = energy_flux(parts, section)
    time = flux["time"].values
    steps = 0.5 * (flux.isel(time=slice(1, None)).values + flux.isel(time=slice(None, -1)).values) * np.diff(time)
    cumulative = np.concatenate([np.zeros(flux.shape[:2] + (1,) + flux.shape[3:]),
                                 np.cumsum(steps, axis=flux.dims.index("time"))], axis=flux.dims.index("time"))
    return flux.copy(data=cumulative).rename("crossed_energy")


# ---------------------------------------------------------------------------------------------
# Slope and roughness maps


def slope_map(ds, band, field="eta", scale=None):
    """The local mean-square slope of a field's waves in the band (k1, k2) of |k|: |grad f_band|^2
    (on a row, (d f_band / dx)^2) over (time, y, x), averaged over a neighbourhood by a periodic
    Gaussian of standard deviation `scale` (None: not averaged). f is eta (the surface) or zeta (the
    interface). A wave a cos(k.x) of the band gives a^2 |k|^2 / 2 once averaged over its wavelength."""
    if field not in ("eta", "zeta"):
        raise ValueError(f"field is 'eta' or 'zeta', not {field!r}")
    if _check_band(band) is None:
        raise ValueError("a slope map needs a band (k1, k2) of the waves whose slope it measures")
    if scale is not None and not (float(scale) > 0 and math.isfinite(float(scale))):
        raise ValueError(f"the averaging scale {scale} is not a positive length")
    dims = _horizontal(ds)
    nx, ny, length_y = _geometry(ds)
    cx, cy, kx, ky = _wave_vectors(nx, ny, length_y)
    k = np.hypot(kx, ky)
    use = _in_band(k, _free(cx, cy, nx, ny), band, nx, ny)
    spectrum = np.where(use, _spectrum(ds[field], dims), 0.0)
    square = sum(np.fft.ifft2(1j * component * spectrum, axes=(-2, -1)).real ** 2 for component in (kx, ky))
    if scale is not None:
        square = np.fft.ifft2(np.fft.fft2(square, axes=(-2, -1)) * np.exp(-0.5 * (k * float(scale)) ** 2),
                              axes=(-2, -1)).real
    values = square[..., 0, :] if len(dims) == 1 else square
    da = ds[field].transpose(..., *dims)
    name = "surface" if field == "eta" else "interface"
    return xr.DataArray(values, dims=da.dims, coords={d: ds[d] for d in da.dims if d in ds.coords},
                        name=f"{field}_slope2",
                        attrs={"long_name": f"mean-square slope of the {name}'s waves in {band[0]:g} <= |k| <= "
                                            f"{band[1]:g}" + (f", averaged over {float(scale):g}" if scale else ""),
                               "units": "1"})


def roughness_map(ds, band, scale, field="eta"):
    """The roughness contrast of a field's waves in the band: the local mean-square slope
    (slope_map, averaged over `scale`) over its mean over the whole row or plane at each record,
    less 1. Positive where the waves are steeper than on average (a rough patch), negative where
    smoother: the signature a current or an internal wave leaves on a sea. NaN at a record whose
    band holds nothing."""
    slope = slope_map(ds, band, field, scale)
    dims = _horizontal(ds)
    mean = slope.mean(dims)
    # A record whose band holds no waves at all has no roughness to contrast: NaN.
    contrast = slope / mean.where(mean > 0) - 1.0
    contrast.attrs = {"long_name": f"roughness contrast of the {'surface' if field == 'eta' else 'interface'} "
                                   f"in {band[0]:g} <= |k| <= {band[1]:g} over {float(scale):g}", "units": "1"}
    return contrast.rename(f"{field}_roughness")


# ---------------------------------------------------------------------------------------------
# Tracking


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
