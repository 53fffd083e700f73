#!/usr/bin/python3
"""Draws the results of a twolayer run as PNG pictures, and as an animation: the command
twolayer-plot (python/twolayer/plot_run.py, where its options are described), run from the
repository with its own package.

Examples: /usr/bin/python3 tools/plot_run.py examples/run --steps 0 100 200 --animate
          /usr/bin/python3 tools/plot_run.py plane/run.nc --times 0,2.5,5 --slope 8,20 --scale 0.5
"""

import pathlib
import sys

package = pathlib.Path(__file__).resolve().parents[1] / "python"
if (package / "twolayer").is_dir():
    sys.path.insert(0, str(package))

from twolayer.plot_run import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
