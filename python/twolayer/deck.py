"""Input decks: read, build and write them.

A deck holds 4 + N list-directed records:
    u m                   (N = 2^(m+1))
    NDIV NSTEP
    v TREF                (the time step is TREF / NDIV)
    HUPPER HLOWER RHOR
    eta phi zeta psi b    (N records, grid point i at x = 2 pi i / N counting from 0)
Reals are written in the shortest form that reads back to the same double (Python's repr).
Recipes (modes, packets, random states, ripples, ...) come from the deck tool `twolayer-deck`;
any field can also be set from a numpy array.
"""

import dataclasses
import pathlib
import re
import subprocess
import tempfile

import numpy as np

from . import programs

FIELDS = ("eta", "phi", "zeta", "psi", "bottom")


@dataclasses.dataclass
class Deck:
    m: int = 11
    ndiv: int = 25
    nstep: int = 250
    tref: float = 1.0
    hupper: float = 1.0
    hlower: float = 2.0
    rhor: float = 0.9
    eta: np.ndarray = None
    phi: np.ndarray = None
    zeta: np.ndarray = None
    psi: np.ndarray = None
    bottom: np.ndarray = None

    def __post_init__(self):
        for name in FIELDS:
            value = getattr(self, name)
            value = np.zeros(self.points) if value is None else np.array(value, dtype=float)
            if value.shape != (self.points,):
                raise ValueError(f"{name} has shape {value.shape}; the grid of m = {self.m} has {self.points} points")
            setattr(self, name, value)

    @property
    def points(self):
        return 2 ** (self.m + 1)

    @property
    def dt(self):
        return self.tref / self.ndiv

    @property
    def x(self):
        return 2.0 * np.pi * np.arange(self.points) / self.points

    def parameters(self):
        """The run parameters of the deck as a dict (m, ndiv, nstep, tref, hupper, hlower, rhor)."""
        return {f.name: getattr(self, f.name) for f in dataclasses.fields(self) if f.name not in FIELDS}

    def replace(self, **changes):
        """A copy with some parameters or fields changed (fields as arrays)."""
        values = {**self.parameters(), **{name: getattr(self, name).copy() for name in FIELDS}, **changes}
        return Deck(**values)

    def text(self):
        lines = [f"0 {self.m}", f"{self.ndiv} {self.nstep}", f"0 {self.tref!r}",
                 f"{self.hupper!r} {self.hlower!r} {self.rhor!r}"]
        columns = np.column_stack([getattr(self, name) for name in FIELDS])
        lines += [" ".join(repr(float(v)) for v in row) for row in columns]
        return "\n".join(lines) + "\n"

    def write(self, path):
        pathlib.Path(path).write_text(self.text())

    @classmethod
    def read(cls, path):
        """The deck in the file at `path`, read as a stream: only the records it needs, each line
        up to MAX_LINE characters, so that an endless or huge file (/dev/zero) is refused at once."""
        try:
            with open(path, encoding="utf-8") as f:
                return _parse_lines(_bounded_lines(f, path), f"deck {path}")
        except UnicodeDecodeError as error:
            raise ValueError(f"deck {path}: not a text file ({error.reason} at byte {error.start})") from None
        except IsADirectoryError:
            raise ValueError(f"deck {path}: is a folder, not a file") from None

    @staticmethod
    def write_from_recipes(path, *recipes, warnings_to=None, **parameters):
        """Has the deck tool write the deck of `recipes` and `parameters` (as from_recipes) to `path`,
        without reading it into Python: what a sweep member needs, fast. The tool's warnings are
        passed on as twolayer.SimulatorWarning (its description of the deck is left out), or appended
        as text to the list `warnings_to` when one is given."""
        arguments = [programs.deck_tool(), "-q"]
        for name, value in parameters.items():
            arguments += [f"-{name}" if name == "m" else "--" + name.replace("_", "-"), str(value)]
        for recipe in recipes:
            arguments += recipe.split() if isinstance(recipe, str) else [str(a) for a in recipe]
        done = subprocess.run(arguments + ["-o", str(path)], capture_output=True, text=True)
        if done.returncode != 0:
            raise ValueError(f"twolayer-deck: {done.stderr.strip()}")
        programs.pass_on_warnings(done.stderr, "twolayer-deck", into=warnings_to)

    @classmethod
    def from_recipes(cls, *recipes, **parameters):
        """A deck made by the deck tool: `recipes` are its recipe arguments, e.g.
        Deck.from_recipes(["packet", "--on", "interface", "--amplitude", "0.02"], ["ripple"], m=9, rhor=0.8).
        A plain string is split at blanks. Parameters are the tool's run options (m, ndiv, nstep, tref,
        hupper, hlower, rhor) and the simulator's options it judges the deck for (order, stream, scheme,
        filter, filter_cut): with order >= 2 (or a filter) the tool warns when the run's filter would
        damp more than 1 % of the deck's energy or of its bottom's spectrum. The tool's warnings are
        reported at the user's call."""
        with tempfile.TemporaryDirectory() as work:
            out = pathlib.Path(work) / "fort.10"
            cls.write_from_recipes(out, *recipes, **parameters)
            return cls.read(out)


_REPEAT = re.compile(r"^(\d+)\*(.*)$")


def _values(line, needed):
    """The first `needed` values of one line of list-directed input (what follows them on the line
    is not read: a state file names its values there): blanks and commas separate, `!` starts a
    comment, `r*v` repeats (at most as often as the longest record, 5 values, can use), D exponents
    are read as E."""
    line = line.split("!", 1)[0].replace(",", " ")
    out = []
    for token in line.split():
        if len(out) >= needed:
            break
        match = _REPEAT.match(token)
        count, token = (int(match.group(1)), match.group(2)) if match else (1, token)
        out += [float(token.replace("D", "E").replace("d", "e"))] * min(count, 5)
    return out


# The longest line a deck may have (a grid record is five numbers of at most 24 characters).
MAX_LINE = 1 << 16
# The largest grid exponent: N = 2^(m+1) up to the simulator's 2^20 points.
MAX_M = 19


def _bounded_lines(f, path):
    """The lines of an open text file, each refused beyond MAX_LINE characters."""
    number = 0
    while True:
        line = f.readline(MAX_LINE + 1)
        if not line:
            return
        number += 1
        if len(line) > MAX_LINE:
            raise ValueError(f"deck {path}: line {number} is longer than {MAX_LINE} characters")
        yield line


def parse_deck(text):
    """A Deck from the text of a deck; each record starts on a new line and may continue on the
    next ones, and the values after those a record needs are ignored, as the simulator reads it."""
    return _parse_lines(iter(text.splitlines()), "the deck")


def _parse_lines(lines, name):
    first = True

    def record(count, what):
        nonlocal first
        values = []
        for line in lines:
            if first:
                line, first = line.lstrip("\ufeff"), False
            try:
                values += _values(line, count - len(values))
            except ValueError as error:
                raise ValueError(f"{name}: {what}: {error}") from None
            if len(values) >= count:
                return values[:count]
        raise ValueError(f"{name} ends before {what}")

    _, m = record(2, "record 1 (u, m)")
    if m != int(m) or not 3 <= m <= MAX_M:
        raise ValueError(f"{name}: m = {m:g} is not a whole number from 3 to {MAX_M} (N = 2^(m+1) up to 2^20 points)")
    ndiv, nstep = record(2, "record 2 (NDIV, NSTEP)")
    _, tref = record(2, "record 3 (v, TREF)")
    hupper, hlower, rhor = record(3, "record 4 (HUPPER, HLOWER, RHOR)")
    n = 2 ** (int(m) + 1)
    grid = np.array([record(5, f"record {5 + i} (grid point {i + 1})") for i in range(n)])
    return Deck(m=int(m), ndiv=int(ndiv), nstep=int(nstep), tref=tref, hupper=hupper, hlower=hlower, rhor=rhor,
                **{name: grid[:, c] for c, name in enumerate(FIELDS)})


@dataclasses.dataclass
class Recipes:
    """A deck described by the deck tool's recipes and run parameters, built when needed: a sweep
    over a layer parameter rebuilds the deck for each member, so that waves set up to travel one
    way by linear theory are set up for that member's layers."""

    recipes: list
    parameters: dict = dataclasses.field(default_factory=dict)

    def build(self, **changes):
        return Deck.from_recipes(*self.recipes, **{**self.parameters, **changes})

    def write(self, path, warnings_to=None, **changes):
        """The deck file itself, straight from the deck tool; returns its grid size N. The tool's
        warnings go to the list `warnings_to` when one is given (Deck.write_from_recipes)."""
        parameters = {**self.parameters, **changes}
        Deck.write_from_recipes(path, *self.recipes, warnings_to=warnings_to, **parameters)
        return 2 ** (int(parameters.get("m", 11)) + 1)
