#!/usr/bin/python3
"""What must hold for nonlinear runs at full resolution (docs/nonlinear.md), with the figures.

1. The classic example deck (examples/README.md) at orders 2, 3, 4 and 5 on 4096 points completes its 375
   steps with the per-step smooth filter (every run here has it unless it names another); the largest difference of the surface and interface elevations at the
   last step between successive orders: the interface's falls from order to order; the surface's
   falls every two orders (2->3 against 4->5), while 3->4 (a bound harmonic, which stays bounded)
   and 4->5 (the next correction of the carrier's frequency, whose phase error grows with time) do
   not compare; the energy the filter removed over the run (unit 13) against the energy of the run.
2. An interface packet on 1024, 2048 and 4096 points with the window off: the low modes (|k| <= 64)
   of the interface elevation after 100 steps agree between the grids.
3. The interface wave of amplitude 0.03 completes with the setting the warning names, and with an
   interfacial tension.
4. A free run (window, stream, source and filter off) keeps the two-layer energy and the volumes.
5. The expansion about the mean bottom: the ripple's effect on the example (the run with the ripple
   minus the run over a flat bottom) converges from order 3 to 5 to 7 at k a = 16 * 0.05 = 0.8 and
   grows at the example's k a = 16 * 0.2 = 3.2.

Usage: validation/nonlinear_runs.py BUILD_DIR [--check]   (BUILD_DIR holds app/twolayer and app/twolayer-deck)
About a minute and a half on one core. With --check the script exits non-zero when a figure is out of bounds.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
check = "--check" in sys.argv
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")
failures = []

WAVES = ["--nstep", "375", "--hupper", "1", "--hlower", "2", "--rhor", "0.8",
         "packet", "--on", "interface", "--direction", "-1", "--carrier", "8", "--width", "0.5", "--centre", "4.3",
         "--amplitude", "0.02",
         "packet", "--on", "surface", "--direction", "1", "--carrier", "10", "--width", "0.4", "--centre", "1.5",
         "--amplitude", "0.01"]


def ripple(amplitude):
    return ["ripple", "--wavenumber", "16", "--amplitude", str(amplitude), "--centre", "3.1", "--patch-width", "0.4"]


EXAMPLE = WAVES + ripple(0.2)


def interface_packet(amplitude, nstep):
    return ["--nstep", str(nstep), "--hupper", "1", "--hlower", "2", "--rhor", "0.8",
            "packet", "--on", "interface", "--direction", "-1", "--carrier", "8", "--width", "0.5", "--centre",
            "4.3", "--amplitude", str(amplitude)]


def expect(condition, what):
    print(("  ok: " if condition else "  FAILED: ") + what)
    if not condition:
        failures.append(what)


def run(work, m, recipe, options):
    """Writes the deck and runs it; returns (status, stderr, last grid record or None, budget rows or None)."""
    os.makedirs(work, exist_ok=True)
    subprocess.run([DECK, "-o", os.path.join(work, "fort.10"), "-m", str(m)] + recipe, check=True,
                   capture_output=True)
    # The per-step smooth filter these figures were measured with, unless a run names its own: the
    # example's DT of 0.04 on 4096 points is above the limit of the rate filter (docs/nonlinear.md).
    if "--filter" not in options:
        options = options + ["--filter", "smooth"]
    r = subprocess.run([TWOLAYER, "--points", str(2 ** (m + 1))] + options, cwd=work, capture_output=True, text=True)
    grid = budget = None
    if os.path.exists(os.path.join(work, "fort.16")):
        with open(os.path.join(work, "fort.16")) as f:
            lines = f.read().splitlines()
        grid = np.array(lines[-1].split(), dtype=float) if lines else None
    if os.path.exists(os.path.join(work, "fort.13")):
        budget = np.loadtxt(os.path.join(work, "fort.13"), ndmin=2)
    return r.returncode, r.stderr.strip(), grid, budget


def main():
    with tempfile.TemporaryDirectory() as tmp:
        print("1. The example deck at orders 2-5, 4096 points, defaults:")
        grids = {}
        for order in (2, 3, 4, 5):
            status, err, grid, budget = run(os.path.join(tmp, f"o{order}"), 11, EXAMPLE, ["--order", str(order), "--budget"])
            expect(status == 0, f"order {order} completes 375 steps (status {status}) {err[:200]}")
            if status == 0:
                grids[order] = grid
                removed, energy = budget[-1, 9], budget[0, 5]
                print(f"     energy removed by the filter over the run {removed:.3e}, {abs(removed) / energy:.1e} of the "
                      f"energy {energy:.4e} (window, stream and source change it by "
                      f"{(budget[-1, 5] - budget[0, 5]) / energy:+.2e})")
        diffs = {}
        for order in (3, 4, 5):
            if order in grids and order - 1 in grids:
                d = np.abs(grids[order] - grids[order - 1])
                diffs[order] = (d[0::2].max(), d[1::2].max())
                print(f"     order {order - 1} -> {order}: max |d eta| {diffs[order][0]:.3e}, "
                      f"max |d zeta| {diffs[order][1]:.3e}")
        if len(diffs) == 3:
            print("     successive differences, eta: " + ", ".join(f"{diffs[o][0]:.2e}" for o in (3, 4, 5)) +
                  "; zeta: " + ", ".join(f"{diffs[o][1]:.2e}" for o in (3, 4, 5)))
            expect(diffs[5][1] < diffs[4][1] < diffs[3][1],
                   "the interface's difference between successive orders falls from order to order")
            # The odd orders add to the surface packet's frequency (their change grows with time: 4 -> 5
            # is 5e-7 after 25 steps and 6e-6 after 375), the even ones a bound harmonic at twice its
            # wavenumber (3 -> 4 stays near 3e-6): the surface converges every two orders. The same
            # holds over a flat bottom, without the source and with the packet alone.
            expect(diffs[5][0] < diffs[3][0] / 10,
                   "the surface's difference falls every two orders: 4 -> 5 below a tenth of 2 -> 3")

        print("2. An interface packet on 1024, 2048 and 4096 points, window off, order 2, 100 steps:")
        low = {}
        for m in (9, 10, 11):
            status, err, grid, _ = run(os.path.join(tmp, f"g{m}"), m, interface_packet(0.02, 100),
                                       ["--order", "2", "--window", "off"])
            expect(status == 0, f"N = {2 ** (m + 1)} completes (status {status}) {err[:200]}")
            if status == 0:
                zeta = np.fft.fft(grid[1::2]) / len(grid[1::2])
                low[m] = np.concatenate([zeta[:65], zeta[-64:]])
        if len(low) == 3:
            scale = np.abs(low[11]).max()
            rel = {}
            for m in (9, 10):
                d = np.abs(low[m] - low[11]).max() / scale
                print(f"     |k| <= 64 of zeta: N = {2 ** (m + 1)} against 4096: {d:.2e} of the largest coefficient")
                rel[m] = d
            # The grids carry different bands of the source's flow (it sits 0.001 below the surface, so
            # its flow holds wavenumbers up to about 1000) and their filters cut at N/8 = 128, 256, 512;
            # the short waves feed back into the low modes through the nonlinear terms. The low modes
            # must agree to 1e-5 of the largest and converge: the coarser grid's difference at least
            # halves from 1024 to 2048 points.
            expect(max(rel.values()) < 1e-5, f"low modes agree with 4096 points to 1e-5 ({max(rel.values()):.1e})")
            expect(rel[10] < rel[9] / 2, "the difference from 4096 points falls as the grid is refined")

        print("3. The interface wave of amplitude 0.03 (order 2, 4096 points, 375 steps):")
        status, err, _, _ = run(os.path.join(tmp, "a3"), 11, interface_packet(0.03, 375), ["--order", "2"])
        print(f"     defaults: status {status}; {err.splitlines()[0][:160] if err else ''}")
        expect("--filter-cut" in err or status == 0, "the defaults complete or the warning names the setting")
        status, err, _, _ = run(os.path.join(tmp, "a3cut"), 11, interface_packet(0.03, 375),
                                ["--order", "2", "--filter-cut", "200"])
        expect(status == 0, f"with --filter-cut 200 it completes (status {status}) {err[:200]}")
        # Tension T >= r^2 dU^4/(4 (1 - r)(1 + r)^2) = 2.4e-6 for dU = 0.056 holds every wavenumber.
        status, err, _, _ = run(os.path.join(tmp, "a3tension"), 11, interface_packet(0.03, 375),
                                ["--order", "2", "--interfacial-tension", "3e-6"])
        expect(status == 0, f"with --interfacial-tension 3e-6 it completes (status {status}) {err[:200]}")

        print("4. A free run: interface packet, 1024 points, window, stream, source and filter off, 375 steps:")
        drifts = {}
        for order in (1, 2, 3):
            status, err, _, budget = run(os.path.join(tmp, f"free{order}"), 9, interface_packet(0.02, 375),
                                         ["--order", str(order), "--window", "off", "--stream", "0",
                                          "--source-strength", "0", "--filter", "off", "--budget"])
            expect(status == 0, f"order {order} completes (status {status}) {err[:200]}")
            if status == 0:
                e = budget[:, 5]
                drift = np.abs(e - e[0]).max() / e[0]
                exchange = np.abs(budget[:, 1] - budget[0, 1]).max() / e[0]
                vol = max(np.abs(budget[:, 6] - budget[0, 6]).max(), np.abs(budget[:, 7] - budget[0, 7]).max())
                print(f"     order {order}: energy drift {drift:.2e} of the total (the upper layer's kinetic energy "
                      f"moves by {exchange:.2e} of it), volume change {vol:.1e}")
                drifts[order] = drift
                if order == 1:
                    # Linear equations: the quadratic energy is kept but for the Runge-Kutta damping.
                    expect(drift < 1e-6, f"order 1: the total energy is kept to 1e-6 ({drift:.1e})")
                    expect(vol == 0.0, f"order 1: the volumes do not move ({vol:.1e})")
        # At order M the truncated expansion keeps the energy up to terms of relative size a^M.
        if len(drifts) == 3:
            expect(drifts[3] < drifts[2], "the drift falls from order 2 to order 3")
        print("5. The ripple's effect (run minus the run over a flat bottom) at orders 3, 5 and 7, 4096 points, defaults:")
        effect = {}
        for label, bottom in (("flat", []), ("0.05", ripple(0.05)), ("0.2", ripple(0.2))):
            for order in (3, 5, 7):
                if label == "0.2" and order in grids:
                    effect[label, order] = grids[order]
                    continue
                status, err, grid, _ = run(os.path.join(tmp, f"bottom{label}o{order}"), 11, WAVES + bottom,
                                           ["--order", str(order)])
                expect(status == 0, f"ripple {label} at order {order} completes (status {status}) "
                                    + (err[-200:] if status else ""))
                if status == 0:
                    effect[label, order] = grid
        if len(effect) == 9:
            change = {}
            for label in ("0.05", "0.2"):
                r = {o: effect[label, o] - effect["flat", o] for o in (3, 5, 7)}
                change[label] = [(np.abs(r[b] - r[a])[0::2].max(), np.abs(r[b] - r[a])[1::2].max())
                                 for a, b in ((3, 5), (5, 7))]
                print(f"     k a = {16 * float(label):.1f}: the ripple's effect changes from order 3 to 5 by "
                      f"{change[label][0][0]:.1e} (eta) and {change[label][0][1]:.1e} (zeta), from 5 to 7 by "
                      f"{change[label][1][0]:.1e} and {change[label][1][1]:.1e}")
            # Within the expansion's range the change falls by a factor 11 to 16 (observed); beyond it grows.
            expect(all(change["0.05"][1][f] < change["0.05"][0][f] / 3 for f in (0, 1)),
                   "k a = 0.8: the bottom's effect converges (its change falls by 3 from 3->5 to 5->7)")
            expect(all(change["0.2"][1][f] > change["0.2"][0][f] for f in (0, 1)),
                   "k a = 3.2: the bottom's effect does not converge (its change grows from 3->5 to 5->7)")
    print("nonlinear_runs.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
    return 1 if (check and failures) else 0


if __name__ == "__main__":
    sys.exit(main())
