"""Shared fixtures: the package from the repository and the built executables (TWOLAYER_BIN, set by
CTest to the build's app folder)."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "python"))
