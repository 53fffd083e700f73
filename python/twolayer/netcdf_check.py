"""NetCDF files checked before xarray opens them.

A damaged file (a few bytes overwritten, a file cut short) does not always make the NetCDF library
raise an error: on some damage its HDF5 layer frees memory twice and aborts the interpreter, or
loops for ever, inside netCDF4.Dataset itself. So the check runs in a child interpreter (this
file run as a script, importing only netCDF4): it opens each file, walks its dimensions,
variables and attributes, and reads the coordinate variables and the last record of every other
variable (where a file cut short fails). A file the child reports, or dies or hangs on, is
unreadable; the child is started again for the files after it. One child checks many files
(about 0.3 s of CPU to start, a few milliseconds a file). Asked for digests (a sweep's members), it
reads every value of each file as well, to give their SHA-256 digest (values_digest).
"""

import hashlib
import json
import math
import os
import pathlib
import select
import signal
import subprocess
import sys
import tempfile

# Seconds the library may take on one file before it is taken to hang.
FILE_TIMEOUT = 60.0


class UnreadableFile(OSError):
    """A NetCDF file the library cannot read; the message names the file."""


def summaries(paths, timeout=FILE_TIMEOUT, digest=False):
    """For each path, in order: its summary (dict: "dimensions" name -> size, "variables" name ->
    dimension names, "attributes" name -> value, and with `digest` "digest", values_digest of the
    file) when the file reads, else the reason (str)."""
    paths = [str(p) for p in paths]
    results = []
    while len(results) < len(paths):
        results += _check_in_child(paths[len(results):], timeout, digest)
    return results


def check(*paths, timeout=FILE_TIMEOUT):
    """The summaries of the NetCDF files at `paths` (one for one path); raises UnreadableFile
    naming the first the library cannot read."""
    found = summaries(paths, timeout)
    for path, summary in zip(paths, found):
        if isinstance(summary, str):
            raise UnreadableFile(unreadable_message(path, summary))
    return found[0] if len(found) == 1 else found


def unreadable_message(path, reason):
    return f"{path}: not a readable NetCDF file: {reason}"


def _check_in_child(paths, timeout, digest):
    """Summaries of the leading paths, as far as one child gets: every path, or those before the
    one it died or hung on (that one reported with the reason)."""
    results = []
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen([sys.executable, "-I", os.path.abspath(__file__)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=errors)
        try:
            child.stdin.write(json.dumps({"paths": paths, "digest": digest}).encode())
            child.stdin.close()
            pending = b""  # answers read from the pipe and not yet taken, unbuffered so select sees the rest
            while len(results) < len(paths):
                if b"\n" not in pending:
                    ready, _, _ = select.select([child.stdout], [], [], timeout)
                    chunk = os.read(child.stdout.fileno(), 1 << 16) if ready else None
                    if not chunk:
                        results.append(_death(child, errors, timeout if chunk is None else None))
                        break
                    pending += chunk
                    continue
                line, pending = pending.split(b"\n", 1)
                reply = json.loads(line)
                results.append(reply["summary"] if "summary" in reply else reply["error"])
        finally:
            if child.poll() is None:
                child.kill()
            child.wait()
            child.stdout.close()
    return results


def _death(child, errors, hung_after):
    """Why the child stopped without answering for the file it was reading."""
    if hung_after is not None:
        child.kill()
        child.wait()
        return f"the NetCDF library did not return from it within {hung_after:g} s"
    status = child.wait()
    errors.seek(0)
    last = [line for line in errors.read().decode(errors="replace").splitlines() if line.strip()][-1:]
    said = f" ({last[0].strip()})" if last else ""
    if status < 0:
        return f"the NetCDF library crashed on it ({signal.Signals(-status).name}){said}"
    return f"the check stopped with status {status}{said}"


def _plain(value):
    """An attribute's value as JSON can hold it."""
    if hasattr(value, "tolist"):
        value = value.tolist()
    if isinstance(value, bytes):
        value = value.decode(errors="replace")
    return value


def values_digest(dataset):
    """The SHA-256 digest of every variable's values (with its name, shape and type) of an open
    netCDF4.Dataset, read a slab of records at a time."""
    import numpy as np

    digest = hashlib.sha256()
    dataset.set_auto_mask(False)
    for name in sorted(dataset.variables):
        variable = dataset.variables[name]
        digest.update(f"{name} {variable.shape} {variable.dtype}\n".encode())
        if variable.ndim == 0 or variable.shape[0] == 0:
            digest.update(repr(np.asarray(variable[...]).tolist()).encode())
            continue
        record = max(1, math.prod(variable.shape[1:]))
        step = max(1, (1 << 22) // record)
        for start in range(0, variable.shape[0], step):
            part = np.asarray(variable[start:start + step])
            digest.update(part.astype(part.dtype.newbyteorder("<"), copy=False).tobytes()
                          if part.dtype.kind in "iufc" else repr(part.tolist()).encode())
    return digest.hexdigest()


def _summary(netCDF4, path, digest):
    with netCDF4.Dataset(path, "r") as f:
        f.set_auto_mask(False)
        for name, variable in f.variables.items():
            if variable.ndim == 1 and name in f.dimensions:
                variable[:]
            elif variable.ndim > 0 and variable.shape[0] > 0:
                variable[-1]
        summary = {"dimensions": {name: len(d) for name, d in f.dimensions.items()},
                   "variables": {name: list(v.dimensions) for name, v in f.variables.items()},
                   "attributes": {key: _plain(f.getncattr(key)) for key in f.ncattrs()}}
        if digest:
            summary["digest"] = values_digest(f)
        return summary


def _child():
    import netCDF4

    asked = json.loads(sys.stdin.read())
    for path in asked["paths"]:
        try:
            reply = {"summary": _summary(netCDF4, path, asked["digest"])}
        except (OSError, RuntimeError, ValueError, IndexError, KeyError) as error:
            reply = {"error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(reply, default=str) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    _child()
