"""The simulator's text result units, read lazily: each record (one line) becomes a row of a dask
array, and rows are parsed block by block only when their values are asked for, so a run of many
gigabytes opens without being read into memory.

    fort.16  per step, the grid values of eta and zeta at its end, interleaved: eta_1 zeta_1 eta_2 ...
    fort.11  a header "m N", then per step the N coefficients of eta at its start, as (re,im)
    fort.12  per step (--energy): time, mass, flux and energy of the surface, four E15.8 fields
    fort.13  per step (--budget): time, then the two-layer budget's columns
    fort.17  the probe positions, then per step: step, time, eta and zeta at each probe (--probe)
"""

import mmap
import pathlib

import dask
import dask.array as da
import numpy as np

_BLOCK_BYTES = 32 << 20  # about this many bytes of text per dask block


def line_offsets(path):
    """Byte offsets of the start of every line and of the end of the file, found in slices of the
    file so that memory stays bounded."""
    path = pathlib.Path(path)
    size = path.stat().st_size
    starts = [np.zeros(1, dtype=np.int64)]
    if size == 0:
        return np.array([0], dtype=np.int64)
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mm:
        for begin in range(0, size, _BLOCK_BYTES):
            chunk = np.frombuffer(mm[begin:begin + _BLOCK_BYTES], dtype=np.uint8)
            starts.append(np.flatnonzero(chunk == ord("\n")).astype(np.int64) + begin + 1)
    offsets = np.concatenate(starts)
    if offsets[-1] != size:  # a last line without its line end
        offsets = np.append(offsets, size)
    return offsets


def _parse_reals(text, width):
    values = np.array(text.split(), dtype=np.float64)
    return values.reshape(-1, width)


def _parse_complex(text, width):
    cleaned = text.replace(b"(", b" ").replace(b")", b" ").replace(b",", b" ")
    pairs = np.array(cleaned.split(), dtype=np.float64).reshape(-1, width, 2)
    return pairs[..., 0] + 1j * pairs[..., 1]


def _read_rows(path, begin, end, parse, width):
    with open(path, "rb") as f:
        f.seek(begin)
        return parse(f.read(end - begin), width)


def lazy_rows(path, width, complex_values=False, skip_lines=0):
    """The records of a unit as a dask array (records, width), records from line skip_lines on."""
    offsets = line_offsets(path)[skip_lines:]
    rows = len(offsets) - 1
    dtype = np.complex128 if complex_values else np.float64
    parse = _parse_complex if complex_values else _parse_reals
    if rows <= 0:
        return da.zeros((0, width), dtype=dtype)
    per_block = max(1, int(_BLOCK_BYTES // max(1, (offsets[-1] - offsets[0]) / rows)))
    blocks = []
    for first in range(0, rows, per_block):
        last = min(rows, first + per_block)
        delayed = dask.delayed(_read_rows)(str(path), int(offsets[first]), int(offsets[last]), parse, width)
        blocks.append(da.from_delayed(delayed, shape=(last - first, width), dtype=dtype))
    return da.concatenate(blocks, axis=0)


def coefficient_header(path):
    """The header "m N" of unit 11."""
    with open(path) as f:
        m, n = f.readline().split()
    return int(m), int(n)


def energy_records(path):
    """Unit 12 as an array (steps, 4): time, mass, flux, energy."""
    rows = []
    for line in pathlib.Path(path).read_text().splitlines():
        if line.strip():
            rows.append([float(line[15 * c:15 * (c + 1)].replace("D", "E")) for c in range(4)])
    return np.array(rows).reshape(-1, 4)


BUDGET_NAMES = ("kinetic_energy_upper", "kinetic_energy_lower", "potential_energy_surface",
                "potential_energy_interface", "energy", "volume_upper", "volume_lower", "filter_removed_energy",
                "filter_removed_energy_total", "absorbed_energy", "absorbed_energy_total", "source_work",
                "source_work_total", "stream_work", "stream_work_total", "energy_residual")


def _rows(path):
    return [[float(v) for v in line.split()] for line in pathlib.Path(path).read_text().splitlines() if line.strip()]


def budget_records(path):
    """Unit 13 as an array (steps, columns): time, then the budget's columns (budget_names)."""
    rows = _rows(path)
    width = len(rows[0]) if rows else 1 + len(BUDGET_NAMES)
    if any(len(row) != width for row in rows):
        raise ValueError(f"{path}: its records differ in length")
    return np.array(rows, dtype=float).reshape(-1, width)


def budget_names(columns):
    """The names of unit 13's columns after the time, for a unit of `columns` columns: those of
    BUDGET_NAMES, then budget_column_11, ... for columns a newer program adds."""
    named = BUDGET_NAMES[:columns - 1]
    return named + tuple(f"budget_column_{c + 1}" for c in range(len(named) + 1, columns))


def probe_records(path):
    """Unit 17: the probe positions (its header record) and an array (steps, 2 + 2 probes) of
    step, time, eta(x1), zeta(x1), eta(x2), ..."""
    lines = [line for line in pathlib.Path(path).read_text().splitlines() if line.strip()]
    if not lines:
        return np.zeros(0), np.zeros((0, 2))
    positions = np.array(lines[0].split(), dtype=float)
    rows = np.array([line.split() for line in lines[1:]], dtype=float).reshape(-1, 2 + 2 * len(positions))
    return positions, rows
