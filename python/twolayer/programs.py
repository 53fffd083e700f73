"""Where the executables are: TWOLAYER_BIN (a folder holding twolayer and twolayer-deck), else the
repository's build folder beside this package, else the PATH; and their warnings, passed on."""

import functools
import os
import pathlib
import re
import shutil
import subprocess
import sys
import warnings

_REPOSITORY_BUILD = pathlib.Path(__file__).resolve().parents[2] / "build" / "app"


def _find(name):
    folder = os.environ.get("TWOLAYER_BIN")
    candidates = [pathlib.Path(folder) / name] if folder else []
    candidates.append(_REPOSITORY_BUILD / name)
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    found = shutil.which(name)
    if found:
        return found
    raise FileNotFoundError(f"cannot find {name}: build it (bash scripts/run-example.sh) or set TWOLAYER_BIN")


def simulator():
    return _find("twolayer")


def deck_tool():
    return _find("twolayer-deck")


@functools.cache
def _version(path):
    done = subprocess.run([path, "--version"], capture_output=True, text=True)
    return done.stdout.strip() or f"{path} (no version: status {done.returncode})"


def version(name):
    """The program's own statement of its version, e.g. "twolayer 1.0.0"."""
    return _version(_find(name))


@functools.cache
def _options(path):
    done = subprocess.run([path, "--help"], capture_output=True, text=True)
    return frozenset(re.findall(r"^ +(?:-\w,)?--([a-z][a-z0-9-]*)", done.stdout, re.MULTILINE))


def simulator_options():
    """The simulator's long options without "--" (e.g. "source-strength"), read from its --help."""
    return _options(simulator())


class SimulatorWarning(UserWarning):
    """A warning of the simulator or of the deck tool, passed on from its standard error. Filter it
    as any warning: warnings.simplefilter("ignore", twolayer.SimulatorWarning)."""


def warnings_in(text, program):
    """The warnings in a program's standard error: each starts on a line "<program>: warning: ..."
    and goes on over the lines up to the program's next line (one starting "<program>:")."""
    found = []
    for line in text.splitlines():
        if line.startswith(f"{program}: warning: "):
            found.append([line[len(program) + len(": warning: "):]])
        elif line.startswith(f"{program}:"):
            found.append(None)
        elif found and found[-1] is not None:
            found[-1].append(line.strip())
    return ["\n".join(lines) for lines in found if lines is not None]


_PACKAGE = os.path.dirname(os.path.abspath(__file__)) + os.sep


def warn(message, category=SimulatorWarning):
    """warnings.warn reported at the first frame outside this package: the user's call, however
    deep in the package the warning arises."""
    frame, level = sys._getframe(0), 1
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(_PACKAGE):
        frame, level = frame.f_back, level + 1
    warnings.warn(message, category, stacklevel=level)


def pass_on_warnings(text, program, into=None):
    """Each of the program's warnings in `text` as a SimulatorWarning at the user's call, or, given
    a list `into`, appended to it as text (a sweep's worker hands them to the sweep, which names the
    member they came from)."""
    for message in warnings_in(text, program):
        if into is None:
            warn(f"{program}: {message}")
        else:
            into.append(f"{program}: {message}")
