"""The twolayer-deck command line: recipes superpose, repeat, and take run options anywhere.

Usage: python3 deck_cli_test.py TWOLAYER_DECK
"""

import os
import subprocess
import sys
import tempfile

tool = os.path.abspath(sys.argv[1])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def deck(*args):
    result = subprocess.run([tool, "-q", "-m", "4", *args], capture_output=True, text=True)
    return result


def grid(text):
    return [[float(v) for v in line.split()] for line in text.splitlines()[4:]]


a = deck("packet", "--on", "interface", "-k", "3", "-x", "2")
b = deck("packet", "--on", "surface", "-k", "5", "--direction", "-1", "-x", "4")
c = deck("ripple", "-k", "2")
both = deck("packet", "--on", "interface", "-k", "3", "-x", "2", "packet", "--on", "surface", "-k", "5",
            "--direction", "-1", "-x", "4", "ripple", "-k", "2")
check(all(r.returncode == 0 for r in (a, b, c, both)), "a valid command line was refused")
# Superposition: the deck of three recipes is the sum of the three decks, to the rounding of a
# 32-point synthesis of values below 0.1.
worst = max(abs(x + y + z - s)
            for ra, rb, rc, rs in zip(grid(a.stdout), grid(b.stdout), grid(c.stdout), grid(both.stdout))
            for x, y, z, s in zip(ra, rb, rc, rs))
check(len(grid(both.stdout)) == 32 and worst < 1e-15, f"recipes do not add up: largest difference {worst}")

# Run options may come after a recipe's options and apply to the whole deck.
late = deck("mode", "-k", "2", "--nstep", "17", "--hupper", "0.5")
lines = late.stdout.splitlines()
check(lines[1].split() == ["25", "17"] and lines[3].split()[0] == "0.5", f"late run options ignored: {lines[:4]}")

# -o writes the same text as standard output.
with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "fort.10")
    to_file = deck("-o", path, "random", "--seed", "5", "--kcut", "3")
    with open(path) as f:
        check(to_file.returncode == 0 and f.read() == deck("random", "--seed", "5", "--kcut", "3").stdout,
              "-o and standard output differ")

# Refusals name the problem and write nothing.
for args, words in ((["mode", "-k", "9"], "outside the kept band"),
                    (["--rhor", "1.5", "flat"], "RHOR"),
                    (["--rhor", "1", "packet", "--on", "interface"], "no wave"),
                    (["mode", "--on", "middle"], "middle"),
                    ([], "subcommand is required")):
    r = deck(*args)
    check(r.returncode != 0 and words in r.stderr and r.stdout == "",
          f"{args}: exit {r.returncode}, stderr {r.stderr!r}")

# Usage errors end with status 2, as the simulator's do; a value that is not a finite number, a
# grid the simulator cannot run and a negative patch width are usage errors.
for args in (["--tref", "inf", "flat"], ["--hupper", "nan", "flat"], ["mode", "-a", "nan"],
             ["packet", "--centre", "nan"], ["packet", "--width", "-inf"], ["random", "--surface-rms", "inf"],
             ["ripple", "-k", "nan"], ["ripple", "--patch-width", "-1"], ["-m", "24", "flat"], ["-m", "2", "flat"],
             ["--bogus", "flat"], ["mode", "--on", "middle"], []):
    r = subprocess.run([tool, "-q", *args], capture_output=True, text=True)
    check(r.returncode == 2 and r.stdout == "" and r.stderr != "" and "bad_alloc" not in r.stderr,
          f"usage error {args}: exit {r.returncode}, stderr {r.stderr!r}")

# A mistyped run option, recipe option or recipe is refused with the name it is near to.
for args, line in ((["--nstp", "3", "flat"], "--nstp: did you mean --nstep?"),
                   (["mode", "--wavenumbr", "3"], "--wavenumbr: did you mean --wavenumber?"),
                   (["mdoe"], "mdoe: did you mean mode?")):
    r = subprocess.run([tool, "-q", *args], capture_output=True, text=True)
    check(r.returncode == 2 and f"twolayer-deck: {line}\n" in r.stderr, f"{args}: exit {r.returncode}, stderr {r.stderr!r}")

# A recipe's help names it as it was asked for (ridge is another name of bump).
for name in ("ridge", "bump"):
    r = subprocess.run([tool, name, "--help"], capture_output=True, text=True)
    check(r.returncode == 0 and f"twolayer-deck {name} [OPTIONS]" in r.stdout, f"{name} --help: {r.stdout[:200]!r}")

# Recipes whose values overflow are refused (status 1) instead of writing nan or inf into a deck.
with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "fort.10")
    for args in (["packet", "--width", "1e300", "-k", "4"], ["mode", "-a", "1e308", "mode", "-a", "1e308"]):
        r = subprocess.run([tool, "-q", "-m", "4", "-o", path, *args], capture_output=True, text=True)
        check(r.returncode == 1 and "not a finite number; no deck written" in r.stderr and not os.path.exists(path),
              f"non-finite deck {args}: exit {r.returncode}, stderr {r.stderr!r}")

# A bottom whose expansion about the mean bottom diverges (a ripple of k a = 16 * 0.2 = 3.2) is named
# in the description with its steepness; a gentle one (16 * 0.05 = 0.8) is not said to diverge.
steep, gentle = (subprocess.run([tool, "-m", "6", "ripple", "-k", "16", "-a", a], capture_output=True, text=True)
                 for a in ("0.2", "0.05"))
check(steep.returncode == 0 and "diverges" in steep.stderr and "3.2" in steep.stderr,
      f"steep ripple not named: {steep.stderr!r}")
check(gentle.returncode == 0 and "diverges" not in gentle.stderr, f"gentle ripple named: {gentle.stderr!r}")

# A bottom whose effect converges only from order 3 (the example's ripple patch alone): without
# --order the tool names the order it needs; with the order the run will use it judges that order.
patch = ["-m", "10", "--hupper", "0.1", "--hlower", "0.15", "--rhor", "0.9", "--stream", "0",
         "ripple", "-k", "24", "-a", "0.015", "--centre", "3.85", "--patch-width", "0.35"]
needs, at2, at4 = (subprocess.run([tool, "-q"] + order + patch, capture_output=True, text=True)
                   for order in ([], ["--order", "2"], ["--order", "4"]))
check(needs.returncode == 0 and "only from order 3" in needs.stderr, f"order needed not named: {needs.stderr!r}")
check(at2.returncode == 0 and "at order 2 the bottom's effect has not converged" in at2.stderr,
      f"order 2 not judged: {at2.stderr!r}")
check(at4.returncode == 0 and at4.stderr == "", f"order 4 judged short: {at4.stderr!r}")

# Warnings come each on a line starting "twolayer-deck: warning:", its further lines indented. A
# solitary wave wider than the period holds and a DT beyond the limit: three warnings. -q leaves out
# the description and the time-step judgement, not the other warnings.
arguments = ["-m", "4", "--ndiv", "1", "--hupper", "2", "--hlower", "1", "soliton", "-a", "0.005"]
for quiet in (False, True):
    noisy = subprocess.run([tool] + (["-q"] if quiet else []) + arguments, capture_output=True, text=True)
    lines = noisy.stderr.splitlines()
    starts = [line for line in lines if line.startswith("twolayer-deck: warning: ")]
    expected = 1 if quiet else 3
    check(noisy.returncode == 0 and len(starts) == expected and "wide for the 2 pi period" in starts[0]
          and (quiet or ("time-step limit" in starts[1] and "refuses this deck" in starts[2]))
          and (not quiet or lines == starts),
          f"warnings with quiet={quiet}: {noisy.stderr!r}")
check(all(line.startswith("twolayer-deck: warning: ") or line.startswith("  ") for line in lines),
      f"a line of the warnings neither starts one nor is indented: {noisy.stderr!r}")
check("interfacial solitary wave at" not in noisy.stderr, f"-q described the deck: {noisy.stderr!r}")

print("deck_cli_test.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
