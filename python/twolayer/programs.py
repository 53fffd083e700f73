"""Where the executables are: TWOLAYER_BIN (a folder holding twolayer and twolayer-deck), else the
repository's build folder beside this package, else the PATH; and their warnings, passed on."""

import os
import pathlib
import shutil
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


def pass_on_warnings(text, program, stacklevel=3):
    """Each of the program's warnings in `text` as warnings.warn(..., SimulatorWarning)."""
    for message in warnings_in(text, program):
        warnings.warn(f"{program}: {message}", SimulatorWarning, stacklevel=stacklevel)
