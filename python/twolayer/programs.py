"""Where the executables are: TWOLAYER_BIN (a folder holding twolayer and twolayer-deck), else the
repository's build folder beside this package, else the PATH."""

import os
import pathlib
import shutil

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
