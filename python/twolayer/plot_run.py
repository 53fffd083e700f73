"""twolayer-plot (and tools/plot_run.py): draws the results of a twolayer run as PNG pictures, and
as an animation.

Reads a run through twolayer.open_run: a run folder (its manifest twolayer-run.json, the deck and
the result files the run wrote) or a NetCDF file (--netcdf), so that a NetCDF-only run, a run on an
output schedule and a restarted run are drawn at their own steps and model times. Several runs
given in order (a run and the runs that continued it with --restart) are joined into one: each
later run adds its records after the last time of the earlier ones.

A folder written before runs had a manifest is read as then: fort.10 for N, DT and the initial
state (or --dt and --points without it), fort.16, fort.11 and fort.12, at times step × DT.

Writes into the output directory (--out; by default the folder of the first run):
  snapshots.png        surface and interface (and a non-flat bottom) at the chosen steps;
  surface_xt.png       space-time diagram of the surface elevation over the whole run;
  interface_xt.png     the same for the interface;
  spectrum.png         amplitude spectrum of the surface at the first and the last coefficient record,
                       its vertical range following the data (down to 1e-16 of its peak);
  energy.png           mass, flux and energy against time, for a run with --energy;
  run.gif              with --animate: eta and zeta in time (matplotlib's Pillow writer);
  roughness_xt.png     with --slope K1,K2: the roughness contrast of the surface's waves in the band
                       K1 <= |k| <= K2 (their mean-square slope averaged over --scale, over its mean,
                       less 1; twolayer.analysis.roughness_map) in x and t.
Grid point i (counting from 0) lies at x = 2 pi i / N.

A run on an Nx x Ny grid (its NetCDF file has a dimension y) is drawn in plan:
  plan_views.png       eta and zeta over (x, y) at the chosen times (--times; default the first,
                       middle and last records), each at the record nearest the time asked;
  bottom.png           the bottom over (x, y), when it is not flat;
  run.gif              with --animate: the plan views of eta and zeta in time;
  slope.png            with --slope K1,K2: the mean-square slope of the surface's waves in the band,
                       averaged over --scale (default two wavelengths of K1), at the chosen times;
  roughness.png        with --slope: their roughness contrast (the slope over its mean, less 1).
Its records are read lazily: only the ones drawn are loaded.

Every colour bar names its field; signed fields (elevations, the bottom, the contrast) have a scale
symmetric about zero. With --units (the set-up of twolayer.units.Setup, e.g. --units
period=20,upper_depth=0.1,lower_depth=0.15,upper_density=1000,lower_density=1030) positions, times
and elevations are drawn in metres and seconds.

Examples: twolayer-plot examples/run --steps 0 100 200 --animate
          twolayer-plot plane/run.nc --times 0,2.5,5 --slope 8,20 --animate
(from the repository: /usr/bin/python3 tools/plot_run.py with the same arguments)
"""

import argparse
import math
import os
import pathlib
import re
import sys

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError as error:  # pragma: no cover - depends on the machine
    sys.exit(f"plot_run.py needs numpy and matplotlib (Debian: python3-numpy python3-matplotlib): {error}")

MANIFEST = "twolayer-run.json"


class RunError(Exception):
    """A run directory that cannot be drawn: missing or malformed files."""


# ---------------------------------------------------------------------------------------------
# Readers


def numbers(text):
    """The reals of a list-directed text: blanks, commas and line ends separate them, D exponents
    and r*value repeat counts are accepted."""
    text = text.replace("D", "E").replace("d", "e").replace(",", " ")
    tokens = text.split()
    if any("*" in t for t in tokens):
        expanded = []
        for t in tokens:
            if "*" in t:
                count, value = t.split("*", 1)
                expanded.extend([value] * int(count))
            else:
                expanded.append(t)
        tokens = expanded
    try:
        return np.array(tokens, dtype=float)
    except ValueError as error:
        raise RunError(f"a value that is not a number: {error}") from None


class Deck:
    """The records of an input deck (list-directed: a record starts on a new line, continues on the
    next lines when short, and ignores what follows its last value on its last line)."""

    def __init__(self, path):
        with open(path) as f:
            lines = f.read().splitlines()
        self._lines = lines
        self._next = 0
        self.path = path
        _, m = self._record(2, "u m")
        self.m = int(m)
        self.n = 2 ** (self.m + 1)
        self.ndiv, self.nstep = (int(v) for v in self._record(2, "NDIV NSTEP"))
        _, self.tref = self._record(2, "v TREF")
        self.dt = self.tref / self.ndiv
        self.hupper, self.hlower, self.rhor = self._record(3, "HUPPER HLOWER RHOR")
        grid = np.array([self._record(5, f"grid point {i + 1}") for i in range(self.n)])
        self.eta, self.phi, self.zeta, self.psi, self.bottom = grid.T

    def _record(self, count, name):
        values = []
        while len(values) < count:
            if self._next >= len(self._lines):
                raise RunError(f"{self.path}: the deck ends inside record {name}")
            line = self._lines[self._next].replace(",", " ").replace("D", "E").replace("d", "e")
            self._next += 1
            values.extend(line.split())
        try:
            return [float(v) for v in values[:count]]
        except ValueError:
            raise RunError(f"{self.path}: record {name} (line {self._next}) holds a value that is not a number") \
                from None


def read_grid_records(path, n):
    """fort.16: (eta, zeta) arrays of shape (steps, N)."""
    with open(path) as f:
        values = numbers(f.read())
    if values.size % (2 * n):
        steps = values.size // (2 * n)
        print(f"plot_run.py: {path} ends inside a record; using its {steps} complete records", file=sys.stderr)
        values = values[: steps * 2 * n]
    records = values.reshape(-1, n, 2)
    return records[:, :, 0], records[:, :, 1]


_COMPLEX = re.compile(r"\(\s*([^,()\s]+)\s*,\s*([^,()\s]+)\s*\)")


def read_spectra(path):
    """fort.11: (m, N, coefficients of shape (records, N))."""
    with open(path) as f:
        header = f.readline().split()
        body = f.read()
    if len(header) < 2:
        raise RunError(f"{path}: the header record 'm N' is missing")
    m, n = int(header[0]), int(header[1])
    pairs = _COMPLEX.findall(body.replace("D", "E").replace("d", "e"))
    values = np.array(pairs, dtype=float).reshape(-1, 2) if pairs else np.zeros((0, 2))
    records = len(values) // n
    coefficients = (values[: records * n, 0] + 1j * values[: records * n, 1]).reshape(records, n)
    return m, n, coefficients


def read_energy(path):
    """fort.12: columns TIME, mass, flux, energy from fixed 15-character fields."""
    rows = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip():
                continue
            fields = [line[j : j + 15] for j in range(0, 60, 15)]
            try:
                rows.append([float(v.replace("D", "E").replace("d", "e")) for v in fields])
            except ValueError:
                raise RunError(f"{path}: line {number} is not four 15-character numbers") from None
    return np.array(rows).reshape(-1, 4)


# ---------------------------------------------------------------------------------------------
# The records to draw, whatever they were read from


class Records:
    """A run's records as arrays: row r of eta and zeta is the state after step[r], at model time
    time[r]; spectrum rows (wavenumbers 0 .. N/4) at spectrum_time; energy rows (time, mass, flux,
    energy) or None."""

    def __init__(self, name, x, step, time, eta, zeta, bottom, spectrum_time, spectrum, energy):
        self.name, self.x, self.bottom = name, x, bottom
        self.n = len(x)
        self.step, self.time = np.asarray(step, dtype=np.int64), np.asarray(time, dtype=float)
        self.eta, self.zeta = eta, zeta
        self.spectrum_time, self.spectrum = spectrum_time, spectrum
        self.energy = energy
        self.steps = []  # the steps drawn in snapshots.png

    def row(self, step):
        return int(np.flatnonzero(self.step == step)[0])

    def joined(self, later):
        """These records, then those of `later` after this run's last time."""
        keep = later.time > self.time[-1]
        spectrum_keep = later.spectrum_time > (self.spectrum_time[-1] if len(self.spectrum_time) else -np.inf)
        energy = self.energy
        if later.energy is not None:
            tail = later.energy[later.energy[:, 0] > (energy[-1, 0] if energy is not None and len(energy) else -np.inf)]
            energy = tail if energy is None else np.vstack([energy, tail])
        return Records(self.name, self.x, np.concatenate([self.step, later.step[keep]]),
                       np.concatenate([self.time, later.time[keep]]), np.vstack([self.eta, later.eta[keep]]),
                       np.vstack([self.zeta, later.zeta[keep]]), self.bottom,
                       np.concatenate([self.spectrum_time, later.spectrum_time[spectrum_keep]]),
                       np.vstack([self.spectrum, later.spectrum[spectrum_keep]]), energy)


def _open_run():
    try:
        from twolayer import open_run
    except ImportError as error:
        raise RunError(f"reading a run with a manifest or a NetCDF file needs xarray "
                       f"(Debian: python3-xarray python3-netcdf4 python3-dask): {error}") from None
    return open_run


# The drawing's units: the model's (period 2 pi, gravity 1) unless --units gives a set-up.
UNITS = {"length": "", "time": "", "scale": 1.0, "setup": None}


def unit(kind):
    """' (m)' or ' (s)' after a label when the run is drawn in physical units, else ''."""
    return f" ({UNITS[kind]})" if UNITS[kind] else ""


def physical(ds):
    """The dataset in the set-up's units when --units gave one."""
    setup = UNITS["setup"]
    return setup.physical(ds) if setup is not None else ds


def set_units(text):
    """--units NAME=VALUE,...: the set-up of twolayer.units.Setup the pictures are drawn in."""
    from twolayer import units

    try:
        values = {name.strip(): float(value) for name, value in (item.split("=", 1) for item in text.split(","))}
        setup = units.Setup(**values)
    except (ValueError, TypeError) as error:
        raise RunError(f"--units {text!r}: not a set-up NAME=VALUE,... of twolayer.units.Setup ({error})") from None
    UNITS.update(length="m", time="s", scale=setup.length_scale, setup=setup)


class PlanRecords:
    """A run on an Nx x Ny grid: eta and zeta as lazy DataArrays (time, y, x), read a record at a
    time when drawn; row r is the state after step[r], at model time time[r]."""

    def __init__(self, name, x, y, step, time, eta, zeta, bottom, length_y=None):
        self.name, self.x, self.y, self.bottom = name, x, y, bottom
        self.length_y = length_y
        self.n = (len(x), len(y))
        self.step, self.time = np.asarray(step, dtype=np.int64), np.asarray(time, dtype=float)
        self.eta, self.zeta = eta, zeta

    def joined(self, later):
        """These records, then those of `later` after this run's last time."""
        import xarray as xr

        keep = np.flatnonzero(later.time > self.time[-1])
        return PlanRecords(self.name, self.x, self.y, np.concatenate([self.step, later.step[keep]]),
                           np.concatenate([self.time, later.time[keep]]),
                           xr.concat([self.eta, later.eta.isel(time=keep)], "time"),
                           xr.concat([self.zeta, later.zeta.isel(time=keep)], "time"), self.bottom, self.length_y)


def records_of_dataset(path):
    """A run folder with a manifest, or a NetCDF file, through twolayer.open_run."""
    ds = physical(_open_run()(path))
    if "y" in ds.dims:
        return plan_records(ds, pathlib.Path(path))
    x = ds["x"].values
    time = ds["time"].values
    if "step" in ds.coords:
        step = ds["step"].values
    else:  # a NetCDF file alone: the clock's time is step × DT, to its rounding
        step = np.rint(time / float(ds.attrs["DT"])).astype(np.int64)
    kmax = len(x) // 4
    if "eta_hat" in ds:
        spectrum = np.abs(ds["eta_hat"].sel(wavenumber=slice(0, kmax)).values)
        spectrum_time = ds["time_coefficients"].values
    else:
        spectrum, spectrum_time = np.zeros((0, kmax + 1)), np.zeros(0)
    energy = None
    if "surface_energy" in ds:
        table = np.column_stack([time] + [ds[v].values for v in ("surface_mass", "surface_flux", "surface_energy")])
        energy = table[np.isfinite(table[:, 3])]
    path = pathlib.Path(path)
    return Records(path.name if path.is_dir() else path.stem, x, step, time, np.asarray(ds["eta"].values),
                   np.asarray(ds["zeta"].values), ds["bottom"].values, spectrum_time, spectrum, energy)


def plan_records(ds, path):
    time = ds["time"].values
    step = ds["step"].values if "step" in ds.coords or "step" in ds else np.rint(time / float(ds.attrs["DT"]))
    bottom = ds["bottom"].values if "bottom" in ds else np.zeros((ds.sizes["y"], ds.sizes["x"]))
    eta, zeta = (ds[name].transpose("time", "y", "x").reset_coords(drop=True) for name in ("eta", "zeta"))
    length_y = float(ds.attrs["length_y"]) * UNITS["scale"] if "length_y" in ds.attrs else None
    return PlanRecords(path.name if path.is_dir() else path.stem, ds["x"].values, ds["y"].values, step, time, eta,
                       zeta, bottom, length_y)


def records_of_units(directory, dt=None, points=None):
    """A folder of an older version: the deck (when there is one) and the units it holds."""
    name = os.path.basename(os.path.abspath(directory))
    deck_path = os.path.join(directory, "fort.10")
    deck = Deck(deck_path) if os.path.exists(deck_path) else None
    dt = dt if dt is not None else (deck.dt if deck else None)
    n = points if points is not None else (deck.n if deck else None)
    grid_path = os.path.join(directory, "fort.16")
    spectrum_path = os.path.join(directory, "fort.11")
    energy_path = os.path.join(directory, "fort.12")
    if n is None and os.path.exists(spectrum_path):
        n = read_spectra(spectrum_path)[1]
    if dt is None or n is None:
        raise RunError(f"{directory}: no {MANIFEST} and no deck fort.10; give --dt and --points")
    if deck is not None and deck.n != n:
        raise RunError(f"{deck_path} has N = {deck.n}, but --points gives {n}")
    if not os.path.exists(grid_path):
        raise RunError(f"{directory}: no fort.16 (the run wrote no step)")
    eta, zeta = read_grid_records(grid_path, n)
    if eta.shape[0] == 0:
        raise RunError(f"{grid_path} holds no complete record")
    first = 1
    if deck is not None:
        eta, zeta, first = np.vstack([deck.eta, eta]), np.vstack([deck.zeta, zeta]), 0
    step = np.arange(first, first + eta.shape[0])
    kmax = n // 4
    spectrum, spectrum_time = np.zeros((0, kmax + 1)), np.zeros(0)
    if os.path.exists(spectrum_path):
        _, n11, coefficients = read_spectra(spectrum_path)
        if n11 != n:
            raise RunError(f"{spectrum_path}: N = {n11} in its header, but the run has N = {n}")
        spectrum = np.abs(coefficients[:, : kmax + 1])
        spectrum_time = np.arange(coefficients.shape[0]) * dt
    energy = read_energy(energy_path) if os.path.exists(energy_path) else None
    bottom = deck.bottom if deck is not None else np.zeros(n)
    return Records(name, 2.0 * math.pi * np.arange(n) / n, step, step * dt, eta, zeta, bottom, spectrum_time,
                   spectrum, energy)


def read_run(path, dt=None, points=None):
    if os.path.isdir(path) and not os.path.exists(os.path.join(path, MANIFEST)):
        if UNITS["setup"] is not None:
            raise RunError(f"{path}: --units needs a run read through twolayer.open_run (a folder with its "
                           f"{MANIFEST}, or a NetCDF file)")
        return records_of_units(path, dt, points)
    if not os.path.exists(path):
        raise RunError(f"{path}: no run folder or NetCDF file")
    return records_of_dataset(path)


# ---------------------------------------------------------------------------------------------
# Pictures


def x_axis(ax):
    if UNITS["length"]:
        ax.set_xlim(0.0, 2.0 * math.pi * UNITS["scale"])
        ax.set_xlabel(f"x{unit('length')}")
        return
    ax.set_xlim(0.0, 2.0 * math.pi)
    ax.set_xticks([0, math.pi / 2, math.pi, 3 * math.pi / 2, 2 * math.pi])
    ax.set_xticklabels(["0", "π/2", "π", "3π/2", "2π"])
    ax.set_xlabel("x (period 2π)")


def symmetric_limit(values):
    finite = np.abs(values[np.isfinite(values)])
    limit = float(finite.max()) if finite.size else 1.0
    return limit if limit > 0 else 1.0


def save(fig, out, filename):
    path = os.path.join(out, filename)
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def draw_snapshots(run, out):
    panels = [(f"surface elevation η{unit('length')}", run.eta), (f"interface elevation ζ{unit('length')}", run.zeta)]
    if np.any(run.bottom != 0):
        panels.append((f"bottom elevation β{unit('length')}", None))
    fig, axes = plt.subplots(len(panels), 1, figsize=(10, 2.6 * len(panels) + 0.6), sharex=True, squeeze=False)
    axes = axes[:, 0]
    for ax, (label, series) in zip(axes, panels):
        if series is None:
            ax.plot(run.x, run.bottom, color="saddlebrown")
        else:
            for step in run.steps:
                r = run.row(step)
                ax.plot(run.x, series[r], label=f"step {step}, t = {run.time[r]:.4g}{unit('time')}", lw=1.0)
        ax.set_ylabel(label)
        ax.grid(alpha=0.3)
    axes[0].legend(loc="upper right", fontsize="small")
    x_axis(axes[-1])
    fig.suptitle(f"{run.name}: N = {run.n}, steps {run.step[0]} to {run.step[-1]}")
    fig.tight_layout()
    return save(fig, out, "snapshots.png")


def cell_edges(centres):
    """Edges of cells around increasing centres (any spacing): midway between them."""
    if len(centres) == 1:
        return np.array([centres[0] - 0.5, centres[0] + 0.5])
    middle = 0.5 * (centres[1:] + centres[:-1])
    return np.concatenate([[2 * centres[0] - middle[0]], middle, [2 * centres[-1] - middle[-1]]])


def draw_space_time(run, series, label, filename, out):
    limit = symmetric_limit(series)
    fig, ax = plt.subplots(figsize=(9, 6))
    # Rows at their model times, whatever the schedule: the last step may lie closer than the others.
    dx = 2.0 * math.pi * UNITS["scale"] / run.n
    image = ax.pcolormesh(np.arange(run.n + 1) * dx, cell_edges(run.time), series, cmap="RdBu_r", vmin=-limit,
                          vmax=limit, shading="flat")
    fig.colorbar(image, ax=ax, label=label)
    x_axis(ax)
    ax.set_ylabel(f"time t{unit('time')}" if UNITS["time"] else "model time t")
    ax.set_title(f"{run.name}: {label}")
    fig.tight_layout()
    return save(fig, out, filename)


def spectrum_range(values):
    """The vertical range of a spectrum's picture, following the data: from twice its peak down to
    half its smallest positive value, at most 16 decades (the rounding of double precision) below
    the peak."""
    positive = values[np.isfinite(values) & (values > 0)]
    peak = float(positive.max()) if positive.size else 1.0
    floor = max(float(positive.min()) if positive.size else peak, peak * 1e-16)
    return floor, peak


def draw_spectrum(run, out):
    if run.spectrum.shape[0] == 0:
        return None
    kmax = run.spectrum.shape[1] - 1
    k = np.arange(kmax + 1)
    fig, ax = plt.subplots(figsize=(9, 4.5))
    records = sorted({0, run.spectrum.shape[0] - 1})
    floor, peak = spectrum_range(run.spectrum[records])
    for record in records:
        ax.semilogy(k, np.maximum(run.spectrum[record], floor), lw=1.0,
                    label=f"record {record + 1}, t = {run.spectrum_time[record]:.4g}")
    ax.set_ylim(floor / 2.0, peak * 2.0)
    ax.set_xlabel("wavenumber k")
    ax.set_ylabel("$|\\eta_k|$")
    ax.set_xlim(0, kmax)
    ax.grid(alpha=0.3)
    ax.legend(fontsize="small")
    ax.set_title(f"{run.name}: surface spectrum (N = {run.n}), at the start of the step")
    fig.tight_layout()
    return save(fig, out, "spectrum.png")


def draw_energy(run, out):
    table = run.energy
    if table is None or table.shape[0] == 0:
        return None
    time, mass, flux, energy = table.T
    # Conservation is what the record is for: show the energy as its relative change.
    if energy[0] != 0:
        energy_label = "energy change (E − E₀)/|E₀|"
        energy = (energy - energy[0]) / abs(energy[0])
    else:
        energy_label = "energy"
    fig, axes = plt.subplots(3, 1, figsize=(9, 7), sharex=True)
    for ax, values, label in zip(axes, (energy, mass, flux), (energy_label, "mass", "flux")):
        ax.plot(time, values, lw=1.0)
        ax.set_ylabel(label)
        ax.ticklabel_format(axis="y", style="sci", scilimits=(-3, 3), useOffset=False)
        ax.grid(alpha=0.3)
    axes[0].set_title(f"{run.name}: surface energy record (--energy), E₀ = {table[0, 3]:.6g}")
    axes[-1].set_xlabel("time t")
    fig.tight_layout()
    return save(fig, out, "energy.png")


def draw_animation(run, path, fps, frames):
    """eta and zeta in time as a GIF, at most `frames` records (evenly chosen, the first and the last
    among them)."""
    rows = np.unique(np.linspace(0, len(run.time) - 1, min(frames, len(run.time))).round().astype(int))
    fig, axes = plt.subplots(2, 1, figsize=(8, 5), sharex=True)
    lines = []
    for ax, series, label in zip(axes, (run.eta, run.zeta), ("η", "ζ")):
        limit = symmetric_limit(series)
        ax.set_ylim(-1.1 * limit, 1.1 * limit)
        ax.set_ylabel(label)
        ax.grid(alpha=0.3)
        lines.append(ax.plot(run.x, series[rows[0]], lw=1.0)[0])
    x_axis(axes[-1])
    title = fig.suptitle("")

    def frame(r):
        lines[0].set_ydata(run.eta[r])
        lines[1].set_ydata(run.zeta[r])
        title.set_text(f"{run.name}: step {run.step[r]}, t = {run.time[r]:.4g}")
        return lines

    return save_animation(fig, frame, rows, path, fps)


def save_animation(fig, frame, rows, path, fps):
    """The figure's frames (frame(r) for each record r of rows) as a GIF at path; closes the figure."""
    from matplotlib.animation import FuncAnimation, PillowWriter

    animation = FuncAnimation(fig, frame, frames=rows, blit=False)
    try:
        animation.save(path, writer=PillowWriter(fps=fps))
    except (ImportError, RuntimeError) as error:
        raise RunError(f"cannot write the animation {path}: {error} (Debian: python3-pil)") from None
    finally:
        plt.close(fig)
    return path


def rows_at(run, times):
    """The records nearest the model times asked (each within the run's span); by default the
    first, the middle and the last."""
    if times is None:
        return sorted({0, len(run.time) // 2, len(run.time) - 1})
    span = run.time[-1] - run.time[0]
    outside = [t for t in times if not run.time[0] - 1e-9 * span <= t <= run.time[-1] + 1e-9 * span]
    if outside:
        raise RunError(f"times {outside} are outside the run's records, t = {run.time[0]:.6g} to {run.time[-1]:.6g}")
    return [int(np.argmin(np.abs(run.time - t))) for t in times]


def plan_axes(fig, ax, image, label=None):
    """Equal scales in x and y, and a colour bar as tall as the plan beside it."""
    from mpl_toolkits.axes_grid1 import make_axes_locatable

    ax.set_aspect("equal")
    ax.set_xlabel(f"x{unit('length')}")
    ax.set_ylabel(f"y{unit('length')}")
    fig.colorbar(image, cax=make_axes_locatable(ax).append_axes("right", size="4%", pad=0.08), label=label)


ELEVATIONS = {"η": "surface elevation η", "ζ": "interface elevation ζ"}


def plan_edges(run):
    """Cell edges around the grid points in x and y (periodic spacing)."""
    dx = 2.0 * math.pi * UNITS["scale"] / len(run.x)
    dy = (run.y[1] - run.y[0]) if len(run.y) > 1 else 1.0
    return (np.arange(len(run.x) + 1) - 0.5) * dx + run.x[0], (np.arange(len(run.y) + 1) - 0.5) * dy + run.y[0]


def plan_limits(run, rows):
    """One symmetric colour scale for each of eta and zeta over the records drawn."""
    return [symmetric_limit(np.asarray(series.isel(time=rows).values)) for series in (run.eta, run.zeta)]


def draw_plan_views(run, rows, out):
    xe, ye = plan_edges(run)
    limits = plan_limits(run, rows)
    aspect = (ye[-1] - ye[0]) / (xe[-1] - xe[0])
    fig, axes = plt.subplots(len(rows), 2, figsize=(10, 0.6 + len(rows) * (0.8 + 4.2 * aspect)), squeeze=False)
    for line, r in zip(axes, rows):
        for ax, series, label, limit in zip(line, (run.eta, run.zeta), ("η", "ζ"), limits):
            image = ax.pcolormesh(xe, ye, np.asarray(series.isel(time=r).values), cmap="RdBu_r", vmin=-limit,
                                  vmax=limit, shading="flat")
            plan_axes(fig, ax, image, f"{ELEVATIONS[label]}{unit('length')}")
            ax.set_title(f"{label}, step {run.step[r]}, t = {run.time[r]:.4g}{unit('time')}", fontsize="medium")
    fig.suptitle(f"{run.name}: {run.n[0]} × {run.n[1]} points")
    fig.tight_layout()
    return save(fig, out, "plan_views.png")


def draw_plan_bottom(run, out):
    if not np.any(run.bottom != 0):
        return None
    xe, ye = plan_edges(run)
    fig, ax = plt.subplots(figsize=(7, 1.2 + 5.0 * (ye[-1] - ye[0]) / (xe[-1] - xe[0])))
    limit = symmetric_limit(run.bottom)
    image = ax.pcolormesh(xe, ye, run.bottom, cmap="BrBG_r", vmin=-limit, vmax=limit, shading="flat")
    plan_axes(fig, ax, image, f"bottom elevation β{unit('length')}")
    ax.set_title(f"{run.name}: bottom")
    fig.tight_layout()
    return save(fig, out, "bottom.png")


def draw_plan_animation(run, path, fps, frames):
    """The plan views of eta and zeta in time as a GIF, at most `frames` records."""
    rows = np.unique(np.linspace(0, len(run.time) - 1, min(frames, len(run.time))).round().astype(int))
    xe, ye = plan_edges(run)
    limits = plan_limits(run, rows)
    fig, axes = plt.subplots(1, 2, figsize=(10, 1.2 + 4.2 * (ye[-1] - ye[0]) / (xe[-1] - xe[0])))
    meshes = []
    for ax, series, label, limit in zip(axes, (run.eta, run.zeta), ("η", "ζ"), limits):
        meshes.append(ax.pcolormesh(xe, ye, np.asarray(series.isel(time=int(rows[0])).values), cmap="RdBu_r",
                                    vmin=-limit, vmax=limit, shading="flat"))
        plan_axes(fig, ax, meshes[-1], f"{ELEVATIONS[label]}{unit('length')}")
        ax.set_title(label)
    title = fig.suptitle("")
    fig.tight_layout()

    def frame(r):
        for mesh, series in zip(meshes, (run.eta, run.zeta)):
            mesh.set_array(np.asarray(series.isel(time=int(r)).values).ravel())
        title.set_text(f"{run.name}: step {run.step[r]}, t = {run.time[r]:.4g}")
        return meshes

    return save_animation(fig, frame, rows, path, fps)


def surface_dataset(run, rows):
    """The surface elevation of the records `rows` as the analyses take it, in the model's units."""
    import xarray as xr

    scale = UNITS["scale"]
    if isinstance(run, PlanRecords):
        eta = np.asarray(run.eta.isel(time=list(rows)).values) / scale
        length_y = (run.length_y or (run.y[1] - run.y[0]) * len(run.y)) / scale
        return xr.Dataset({"eta": (("time", "y", "x"), eta)},
                          coords={"x": run.x / scale, "y": run.y / scale, "time": run.time[list(rows)]},
                          attrs={"length_y": length_y})
    return xr.Dataset({"eta": (("time", "x"), run.eta[list(rows)] / scale)},
                      coords={"x": run.x / scale, "time": run.time[list(rows)]})


def slope_maps(run, rows, band, scale):
    """The mean-square slope (dimensionless) and the roughness contrast of the surface's waves in the band."""
    from twolayer import analysis

    ds = surface_dataset(run, rows)
    scale = scale if scale is not None else 2.0 * 2.0 * math.pi / band[0] if band[0] > 0 else None
    slope = analysis.slope_map(ds, band, "eta", scale)
    contrast = slope / slope.mean([d for d in slope.dims if d != "time"]) - 1.0
    return slope.values, contrast.values, scale


def draw_plan_slope(run, rows, band, scale, out):
    """slope.png and roughness.png: the band's mean-square slope and its contrast at the records."""
    slope, contrast, scale = slope_maps(run, rows, band, scale)
    xe, ye = plan_edges(run)
    aspect = (ye[-1] - ye[0]) / (xe[-1] - xe[0])
    written = []
    what = f"{band[0]:g} ≤ |k| ≤ {band[1]:g}" + (f", averaged over {scale:.3g}" if scale else "")
    for values, name, label, signed in ((slope, "slope.png", "mean-square slope of η", False),
                                        (contrast, "roughness.png", "roughness contrast", True)):
        fig, axes = plt.subplots(1, len(rows), figsize=(0.6 + 5.0 * len(rows), 1.4 + 4.2 * aspect), squeeze=False)
        limit = symmetric_limit(values)
        for ax, values_at, r in zip(axes[0], values, rows):
            options = dict(cmap="RdBu_r", vmin=-limit, vmax=limit) if signed else dict(cmap="viridis", vmin=0.0,
                                                                                         vmax=limit)
            image = ax.pcolormesh(xe, ye, values_at, shading="flat", **options)
            plan_axes(fig, ax, image, label)
            ax.set_title(f"t = {run.time[r]:.4g}{unit('time')}", fontsize="medium")
        fig.suptitle(f"{run.name}: {label} of the surface's waves in {what} (model units)")
        fig.tight_layout()
        written.append(save(fig, out, name))
    return written


def draw_plan_run(run, args, out, animation):
    """The pictures of a run on an Nx × Ny grid; the paths written."""
    if args.steps:
        raise RunError("a run on an Nx × Ny grid is drawn at --times, not --steps")
    rows = rows_at(run, args.times)
    written = [draw_plan_views(run, rows, out), draw_plan_bottom(run, out)]
    if args.slope:
        written += draw_plan_slope(run, rows, args.slope, args.scale, out)
    if animation:
        written.append(draw_plan_animation(run, animation, args.fps, max(1, args.frames)))
    return written


def draw_line_run(run, args, out, animation):
    """The pictures of an x–z run; the paths written."""
    if args.steps and args.times:
        raise RunError("give --steps or --times, not both")
    if args.times:
        run.steps = sorted({int(run.step[r]) for r in rows_at(run, args.times)})
    elif args.steps:
        bad = [s for s in args.steps if s not in set(run.step.tolist())]
        if bad:
            raise RunError(f"steps {bad} are outside the run's recorded steps {run.step[0]}..{run.step[-1]}")
        run.steps = args.steps
    else:
        run.steps = [int(s) for s in sorted({run.step[0], run.step[len(run.step) // 2], run.step[-1]})]
    written = [draw_snapshots(run, out),
               draw_space_time(run, run.eta, f"surface elevation η{unit('length')}", "surface_xt.png", out),
               draw_space_time(run, run.zeta, f"interface elevation ζ{unit('length')}", "interface_xt.png", out),
               draw_spectrum(run, out), draw_energy(run, out)]
    if args.slope:
        _, contrast, scale = slope_maps(run, range(len(run.time)), args.slope, args.scale)
        written.append(draw_space_time(run, contrast, f"roughness contrast, {args.slope[0]:g} ≤ |k| ≤ "
                                                      f"{args.slope[1]:g} over {scale:.3g}", "roughness_xt.png", out))
    if animation:
        written.append(draw_animation(run, animation, args.fps, max(1, args.frames)))
    return written


def band(text):
    try:
        k1, k2 = (float(k) for k in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a band K1,K2: {text!r}") from None
    if not 0 <= k1 <= k2 < math.inf:
        raise argparse.ArgumentTypeError(f"the band {text!r} is not 0 <= K1 <= K2")
    return k1, k2


def times_list(text):
    try:
        return [float(t) for t in text.split(",") if t.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of times t1,t2,...: {text!r}") from None


# ---------------------------------------------------------------------------------------------


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0] + " See python/twolayer/plot_run.py.")
    parser.add_argument("runs", nargs="+", metavar="RUN",
                        help="a run folder or a NetCDF file; several: a run and its continuations, joined")
    parser.add_argument("--out", help="directory for the pictures (default: the first run's folder)")
    parser.add_argument("--steps", type=int, nargs="+",
                        help="recorded steps to draw in snapshots.png (default: first, middle and last)")
    parser.add_argument("--times", type=times_list, metavar="T1,T2,...",
                        help="model times to draw (the records nearest them): the plan views of a run on an "
                             "Nx × Ny grid, the snapshots of an x–z run (default: first, middle and last)")
    parser.add_argument("--dt", type=float, help="time step, for a folder of an older version without a deck")
    parser.add_argument("--points", type=int, help="grid points N, for a folder of an older version without a deck")
    parser.add_argument("--animate", nargs="?", const="run.gif", metavar="FILE",
                        help="also write an animation of eta and zeta (GIF; default run.gif in the output folder)")
    parser.add_argument("--slope", type=band, metavar="K1,K2",
                        help="also draw the mean-square slope and the roughness contrast of the surface's waves "
                             "with K1 <= |k| <= K2 (model wavenumbers)")
    parser.add_argument("--scale", type=float,
                        help="the length the slope is averaged over (model units; default two wavelengths of K1)")
    parser.add_argument("--units", metavar="NAME=VALUE,...",
                        help="draw in metres and seconds: the set-up of twolayer.units.Setup (period, upper_depth, "
                             "lower_depth, upper_density, lower_density[, gravity])")
    parser.add_argument("--fps", type=float, default=10.0, help="frames per second of the animation (default 10)")
    parser.add_argument("--frames", type=int, default=200, help="at most this many frames (default 200)")
    args = parser.parse_args(argv)

    try:
        if args.units:
            set_units(args.units)
        run = read_run(args.runs[0], args.dt, args.points)
        for later in args.runs[1:]:
            following = read_run(later, args.dt, args.points)
            if type(following) is not type(run) or following.n != run.n:
                raise RunError(f"{later} has a grid of {following.n} points, the run it continues {run.n}")
            run = run.joined(following)
        first = args.runs[0]
        out = args.out or (first if os.path.isdir(first) else os.path.dirname(os.path.abspath(first)))
        os.makedirs(out, exist_ok=True)
        animation = None
        if args.animate:
            animation = args.animate if os.path.dirname(args.animate) else os.path.join(out, args.animate)
        draw = draw_plan_run if isinstance(run, PlanRecords) else draw_line_run
        written = draw(run, args, out, animation)
    except (RunError, OSError, ValueError) as error:
        print(f"twolayer-plot: {error}", file=sys.stderr)
        return 1
    for path in written:
        if path:
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
