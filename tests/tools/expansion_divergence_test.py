"""A run whose expansion diverges stops naming the divergence, with its figures and a remedy that can be met.

Usage: python3 expansion_divergence_test.py TWOLAYER_DECK TWOLAYER

An interfacial depression deeper than the upper layer (a = -0.0325 under h1 = 0.025, h2 = 0.1,
r = 0.98) on 1024 points, DT = 0.1 well within the time-step limit: at order 6 the contributions of
the orders grow until the highest is as large as the first (step 31) and the state is not finite
after step 33; at order 2 the second order's share of the first grows from 0.1 to 0.4 before the
state fails at step 33, no short band grown; at order 3 the same 40 steps complete. (The coarser
grids of 128 to 512 points carry too few short waves for it: their runs complete.)
"""

import os
import re
import subprocess
import sys
import tempfile

tool = os.path.abspath(sys.argv[1])
simulator = os.path.abspath(sys.argv[2])
failures = []

CASES = [  # order, expected status, words the stop or warning must hold
    (6, 1, ["the expansion diverged from time step", "Run at an order below 6"]),
    (2, 1, ["the expansion was diverging", "contribution of order 2"]),
    (3, 0, []),
]
# What a time-step or filter remedy looks like: none may appear when DT holds the limit.
MISLEADING = ["should be below", "NDIV >=", "--filter-cut 0"]


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


with tempfile.TemporaryDirectory() as work:
    subprocess.run([tool, "-q", "-o", os.path.join(work, "fort.10"), "-m", "9", "--ndiv", "10", "--nstep", "40",
                    "--tref", "1", "--hupper", "0.025", "--hlower", "0.1", "--rhor", "0.98", "soliton",
                    "--amplitude", "-0.0325", "--centre", "1.5"], check=True)
    for order, status, words in CASES:
        run = subprocess.run([simulator, "--order", str(order), "--points", "1024", "--window", "off", "--stream", "0",
                              "--source-strength", "0", "--text", "off",
                              # the per-step filter these figures were measured with
                              "--filter", "smooth"], cwd=work, capture_output=True, text=True)
        err = run.stderr
        check(run.returncode == status, f"order {order}: status {run.returncode}, not {status}: {err[-600:]!r}")
        for word in words:
            check(word in err, f"order {order}: the stop does not say {word!r}: {err[-900:]!r}")
        for word in MISLEADING:
            check(word not in err, f"order {order}: a remedy that cannot help, {word!r}: {err[-900:]!r}")
        if order == 6:
            # The figures: each order's contribution, the highest at least the first.
            found = re.search(r"diverged from time step \d+: .*?\(norms of their modal coefficients; ([^)]*)\)", err)
            check(found is not None, f"order 6: no figures of the orders: {err[-900:]!r}")
            if found:
                norms = [float(item.split(": ")[1]) for item in found.group(1).split(", ")]
                check(len(norms) == 6 and norms[-1] >= norms[0], f"order 6: the figures {norms} do not show it")
        if status == 0:
            check("diverg" not in err, f"order {order}: a divergence named in a run that converges: {err!r}")

print("expansion_divergence_test.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
