#!/usr/bin/python3
"""Draws the results of a twolayer run as PNG pictures.

Reads a run directory:
  fort.10  the input deck: N = 2^(m+1) and DT = TREF / NDIV, and the initial grid values of the
           surface, the interface and the bottom (drawn as step 0);
  fort.16  one record per step of 2N reals, eta_1 zeta_1 eta_2 zeta_2 ..., the state at the end
           of the step (time = step * DT);
  fort.11  header "m N", then one record per step of N complex values (re,im): the free-surface
           Fourier coefficients at the start of the step (time = (step - 1) * DT);
  fort.12  when present: fixed-format lines of four 15-character fields TIME, mass, flux, energy.
and writes into the output directory (the run directory unless --out is given):
  snapshots.png        surface and interface (and a non-flat bottom) at the chosen steps;
  surface_xt.png       space-time diagram of the surface elevation over the whole run;
  interface_xt.png     the same for the interface;
  spectrum.png         amplitude spectrum of the surface at the first and the last record of fort.11;
  energy.png           mass, flux and energy against time, when fort.12 exists.
Grid point i (counting from 0) lies at x = 2 pi i / N.

Example:  /usr/bin/python3 tools/plot_run.py examples/run --steps 0 100 200
"""

import argparse
import math
import os
import re
import sys

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError as error:  # pragma: no cover - depends on the machine
    sys.exit(f"plot_run.py needs numpy and matplotlib (Debian: python3-numpy python3-matplotlib): {error}")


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
# Pictures


def x_axis(ax):
    ax.set_xlim(0.0, 2.0 * math.pi)
    ax.set_xticks([0, math.pi / 2, math.pi, 3 * math.pi / 2, 2 * math.pi])
    ax.set_xticklabels(["0", "π/2", "π", "3π/2", "2π"])
    ax.set_xlabel("x (period 2π)")


def symmetric_limit(values):
    finite = np.abs(values[np.isfinite(values)])
    limit = float(finite.max()) if finite.size else 1.0
    return limit if limit > 0 else 1.0


def draw_snapshots(run, out):
    panels = [("surface elevation η", run.eta), ("interface elevation ζ", run.zeta)]
    bottom = run.deck.bottom if run.deck is not None else None
    if bottom is not None and np.any(bottom != 0):
        panels.append(("bottom elevation β", None))
    fig, axes = plt.subplots(len(panels), 1, figsize=(10, 2.6 * len(panels) + 0.6), sharex=True, squeeze=False)
    axes = axes[:, 0]
    for ax, (label, series) in zip(axes, panels):
        if series is None:
            ax.plot(run.x, bottom, color="saddlebrown")
        else:
            for step in run.steps:
                ax.plot(run.x, series[step - run.first_step], label=f"step {step}, t = {step * run.dt:.4g}", lw=1.0)
        ax.set_ylabel(label)
        ax.grid(alpha=0.3)
    axes[0].legend(loc="upper right", fontsize="small")
    x_axis(axes[-1])
    fig.suptitle(f"{run.name}: N = {run.n}, DT = {run.dt:.4g}")
    fig.tight_layout()
    path = os.path.join(out, "snapshots.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def draw_space_time(run, series, label, filename, out):
    steps = series.shape[0]
    limit = symmetric_limit(series)
    fig, ax = plt.subplots(figsize=(9, 6))
    # Row s is the state at t = s * DT (row 0 is the deck when there is one).
    t0 = run.first_step * run.dt
    t1 = (run.first_step + steps - 1) * run.dt
    half = 0.5 * run.dt
    image = ax.imshow(series, origin="lower", aspect="auto", cmap="RdBu_r", vmin=-limit, vmax=limit,
                      extent=[0.0, 2.0 * math.pi, t0 - half, t1 + half], interpolation="nearest")
    fig.colorbar(image, ax=ax, label=label)
    x_axis(ax)
    ax.set_ylabel("time t = step × DT")
    ax.set_title(f"{run.name}: {label}")
    fig.tight_layout()
    path = os.path.join(out, filename)
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def draw_spectrum(run, out):
    m, n, coefficients = read_spectra(run.spectrum_path)
    if n != run.n:
        raise RunError(f"{run.spectrum_path}: N = {n} in its header, but the run has N = {run.n}")
    if coefficients.shape[0] == 0:
        return None
    k = np.arange(n // 4 + 1)
    fig, ax = plt.subplots(figsize=(9, 4.5))
    floor = 1e-300
    for record in sorted({0, coefficients.shape[0] - 1}):
        amplitude = np.abs(coefficients[record, : n // 4 + 1])
        ax.semilogy(k, np.maximum(amplitude, floor), lw=1.0, label=f"record {record + 1}, t = {record * run.dt:.4g}")
    ax.set_xlabel("wavenumber k")
    ax.set_ylabel("$|\\eta_k|$ (fort.11)")
    ax.set_xlim(0, n // 4)
    ax.grid(alpha=0.3)
    ax.legend(fontsize="small")
    ax.set_title(f"{run.name}: surface spectrum (m = {m}, N = {n})")
    fig.tight_layout()
    path = os.path.join(out, "spectrum.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def draw_energy(run, out):
    table = read_energy(run.energy_path)
    if table.shape[0] == 0:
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
    axes[0].set_title(f"{run.name}: energy record (fort.12), E₀ = {table[0, 3]:.6g}")
    axes[-1].set_xlabel("time t")
    fig.tight_layout()
    path = os.path.join(out, "energy.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


# ---------------------------------------------------------------------------------------------


class Run:
    """The grid records of a run, with step 0 taken from the deck when it is there."""

    def __init__(self, directory, dt=None, points=None):
        self.name = os.path.basename(os.path.abspath(directory))
        deck_path = os.path.join(directory, "fort.10")
        self.deck = Deck(deck_path) if os.path.exists(deck_path) else None
        self.dt = dt if dt is not None else (self.deck.dt if self.deck else None)
        self.n = points if points is not None else (self.deck.n if self.deck else None)
        grid_path = os.path.join(directory, "fort.16")
        self.spectrum_path = os.path.join(directory, "fort.11")
        self.energy_path = os.path.join(directory, "fort.12")
        if self.n is None and os.path.exists(self.spectrum_path):
            self.n = read_spectra(self.spectrum_path)[1]
        if self.dt is None or self.n is None:
            raise RunError(f"{directory}: no deck fort.10; give --dt and --points")
        if self.deck is not None and self.deck.n != self.n:
            raise RunError(f"{deck_path} has N = {self.deck.n}, but --points gives {self.n}")
        if not os.path.exists(grid_path):
            raise RunError(f"{directory}: no fort.16 (the run wrote no step)")
        eta, zeta = read_grid_records(grid_path, self.n)
        if eta.shape[0] == 0:
            raise RunError(f"{grid_path} holds no complete record")
        if self.deck is not None:
            eta = np.vstack([self.deck.eta, eta])
            zeta = np.vstack([self.deck.zeta, zeta])
            self.first_step = 0
        else:
            self.first_step = 1
        # Row s - first_step holds step s.
        self.eta, self.zeta = eta, zeta
        self.last_step = self.first_step + eta.shape[0] - 1
        self.x = 2.0 * math.pi * np.arange(self.n) / self.n
        self.steps = []


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0] + " See the head of this file.")
    parser.add_argument("run_dir", help="directory with fort.10, fort.11, fort.16 (and fort.12)")
    parser.add_argument("--out", help="directory for the pictures (default: the run directory)")
    parser.add_argument("--steps", type=int, nargs="+",
                        help="steps to draw in snapshots.png (default: first, middle and last; 0 is the deck)")
    parser.add_argument("--dt", type=float, help="time step, when there is no deck (or to override it)")
    parser.add_argument("--points", type=int, help="grid points N, when there is no deck")
    args = parser.parse_args(argv)

    try:
        run = Run(args.run_dir, args.dt, args.points)
        out = args.out or args.run_dir
        os.makedirs(out, exist_ok=True)
        if args.steps:
            bad = [s for s in args.steps if not run.first_step <= s <= run.last_step]
            if bad:
                raise RunError(f"steps {bad} are outside the run's steps {run.first_step}..{run.last_step}")
            run.steps = args.steps
        else:
            run.steps = sorted({run.first_step, (run.first_step + run.last_step) // 2, run.last_step})

        written = [draw_snapshots(run, out),
                   draw_space_time(run, run.eta, "surface elevation η", "surface_xt.png", out),
                   draw_space_time(run, run.zeta, "interface elevation ζ", "interface_xt.png", out)]
        if os.path.exists(run.spectrum_path):
            written.append(draw_spectrum(run, out))
        if os.path.exists(run.energy_path):
            written.append(draw_energy(run, out))
    except (RunError, OSError) as error:
        print(f"plot_run.py: {error}", file=sys.stderr)
        return 1
    for path in written:
        if path:
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
