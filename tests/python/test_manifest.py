"""The run's manifest and the reader that follows it: the records' steps and times as the run wrote
them, for any schedule, from the text units or the NetCDF file alike, and only the files the run
wrote."""

import json
import shutil

import numpy as np
import pytest

from twolayer import Deck, open_run, run
from twolayer.simulator import execute

FREE = dict(stream=0.0, source_strength=0.0, window="off")


def wave_deck(nstep, ndiv=10):
    deck = Deck(m=4, ndiv=ndiv, nstep=nstep, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    deck.eta = 0.01 * np.cos(2 * deck.x)
    deck.zeta = 0.02 * np.cos(deck.x + 0.4)
    return deck


def manifest(folder):
    return json.loads((folder / "twolayer-run.json").read_text())


def assert_same_records(folder_ds, file_ds):
    """The folder's dataset and the NetCDF file's: the same times to the bit, the records of the
    steps to the bit, the initial state within the rounding of a 32-point transform pair."""
    assert np.array_equal(folder_ds["time"].values, file_ds["time"].values)
    assert np.array_equal(folder_ds["time_coefficients"].values, file_ds["time_coefficients"].values)
    for name in ("eta", "zeta"):
        assert np.array_equal(folder_ds[name].values[1:], file_ds[name].values[1:]), name
        assert np.allclose(folder_ds[name].values[0], file_ds[name].values[0], rtol=0, atol=1e-16), name
    assert np.array_equal(folder_ds["eta_hat"].values, file_ds["eta_hat"].values)


# DT = 0.1 over 23 steps: every 5 steps and every 0.5 in model time both miss the last step, 23.
@pytest.mark.parametrize("options, steps", [
    (dict(output_every=5), [5, 10, 15, 20, 23]),
    (dict(output_interval=0.5), [5, 10, 15, 20, 23]),
    (dict(output_interval=0.25), [3, 5, 8, 10, 13, 15, 18, 20, 23]),
    (dict(output_every=5, text="off"), [5, 10, 15, 20, 23]),
], ids=["every", "interval", "interval-between-steps", "text-off"])
def test_folder_and_netcdf_give_the_same_times(tmp_path, options, steps):
    folder = tmp_path / "run"
    ds = run(wave_deck(23), folder, netcdf="r.nc", **FREE, **options)
    listed = manifest(folder)["records"]
    assert listed["steps"] == steps
    # The clock's times: n DT as a sum of half steps, within its rounding over 46 additions.
    assert np.allclose(listed["times"], 0.1 * np.array(steps), rtol=0, atol=1e-14)
    assert np.array_equal(ds["time"].values, [0.0] + listed["times"])
    assert list(ds["step"].values) == [0] + steps
    assert_same_records(ds, open_run(folder / "r.nc"))


def test_restarted_run_reads_its_own_times(tmp_path):
    execute(wave_deck(7), tmp_path / "first", save_state="s.deck", **FREE)
    second = tmp_path / "second"
    second.mkdir()
    shutil.copy(tmp_path / "first" / "s.deck", second)
    ds = run(None, second, points=32, restart="s.deck", steps=6, output_every=4, netcdf="r.nc")
    listed = manifest(second)
    assert listed["deck"]["file"] == "s.deck" and listed["start"]["step"] == 7
    assert listed["records"]["steps"] == [8, 12, 13]
    assert list(ds["step"].values) == [7] + listed["records"]["steps"]
    assert np.allclose(ds["time"].values, 0.1 * ds["step"].values, rtol=0, atol=1e-14)
    # A continued run's NetCDF file of its own holds the records after the saved step, not the
    # saved state (the earlier part's last record).
    assert_same_records(ds.isel(time=slice(1, None)), open_run(second / "r.nc"))


def test_units_of_an_earlier_run_are_not_read(tmp_path):
    folder = tmp_path / "run"
    execute(wave_deck(4), folder, energy=True, budget=True, probe=[1.0], **FREE)
    other = wave_deck(3, ndiv=20)
    other.eta = 0.02 * np.cos(3 * other.x)
    ds = run(other, folder, **FREE)  # fort.12, fort.13 and fort.17 of the first run remain
    assert (folder / "fort.12").is_file() and (folder / "fort.17").is_file()
    for name in ("surface_energy", "energy", "eta_probe"):
        assert name not in ds, name
    assert ds.sizes["time"] == 4 and np.allclose(ds["time"], [0, 0.05, 0.1, 0.15], rtol=0, atol=1e-15)


def test_every_step_units_follow_the_recorded_steps(tmp_path):
    folder = tmp_path / "run"
    ds = run(wave_deck(7), folder, energy=True, budget=True, output_every=3, **FREE)
    energy = np.loadtxt(folder / "fort.13")
    assert list(ds["step"].values) == [0, 3, 6, 7]
    assert np.isnan(ds["energy"].values[0])
    assert np.array_equal(ds["energy"].values[1:], energy[[2, 5, 6], 5])
    assert np.array_equal(ds["surface_energy"].values[1:] > 0, [True] * 3)


def test_a_folder_without_manifest_is_read_with_a_warning(tmp_path):
    folder = tmp_path / "run"
    execute(wave_deck(3), folder, text="off", **FREE)
    (folder / "twolayer-run.json").unlink()
    with pytest.warns(UserWarning, match="no twolayer-run.json"):
        ds = open_run(folder)
    assert ds.sizes["time"] == 1  # the deck's initial state only: the run wrote no record
    assert np.array_equal(ds["eta"].values[0], wave_deck(3).eta)


def test_a_netcdf_only_run_reads_back(tmp_path):
    ds = run(wave_deck(3), tmp_path / "d", text="off", netcdf="run.nc", **FREE)
    assert ds.sizes["time"] == 4 and list(ds["step"].values) == [0, 1, 2, 3]
    assert ds.attrs["option_text"] == "off" and ds.attrs["run_status"] == "finished"


def test_probes_and_budget_in_both_kinds_of_run(tmp_path):
    folder = tmp_path / "run"
    text = run(wave_deck(7), folder, probe=[1.0, 2.5], budget=True, output_every=3, netcdf="r.nc", **FREE)
    nc = open_run(folder / "r.nc")
    positions = np.array([1.0, 2.5])
    for ds in (text, nc):
        assert np.array_equal(ds["probe"].values, positions)
    for name in ("eta_probe", "zeta_probe", "energy", "volume_upper"):
        assert np.array_equal(text[name].values[1:], nc[name].values[1:]), name
        assert np.all(np.isnan(text[name].values[0])), name
    # The file's initial probes are the deck's fields at the probes: its cosines summed from their
    # two coefficients, to the rounding of a 32-point analysis of values near 0.01.
    assert np.allclose(nc["eta_probe"].values[0], 0.01 * np.cos(2 * positions), rtol=0, atol=1e-16)
    assert np.allclose(nc["zeta_probe"].values[0], 0.02 * np.cos(positions + 0.4), rtol=0, atol=1e-16)
    # Unit 17 holds every step; the datasets its rows of the recorded steps 3, 6 and 7.
    unit17 = np.loadtxt(folder / "fort.17", skiprows=1)
    assert np.array_equal(nc["eta_probe"].values[1:, 1], unit17[[2, 5, 6], 4])


# A step that adapts (--adaptive): the records of an interval schedule land on its multiples and the
# last on NSTEP DT, to the bit, alike in the folder's records and the NetCDF file; the steps between
# them vary and none exceeds the deck's DT. 32 points, DT = 1 (above rk4's limit for the flow at
# order 2), 3 deck steps.
def test_adaptive_records_land_on_their_times(tmp_path):
    folder = tmp_path / "run"
    deck = wave_deck(3, ndiv=1)
    ds = run(deck, folder, netcdf="r.nc", order=2, adaptive=True, output_interval=0.4, **FREE)
    listed = manifest(folder)
    assert listed["schedule"]["adaptive_step"] == 0.25
    times = listed["records"]["times"]
    assert times == [0.4 * n for n in range(1, 8)] + [3.0]
    steps = np.array(times) - np.array(listed["records"]["start_times"])
    assert np.all(steps <= 1.0) and np.all(steps > 0)
    assert listed["records"]["steps"][-1] > 3  # the flow's limit made the steps more than the deck's
    assert np.array_equal(ds["time"].values, [0.0] + times)
    file_ds = open_run(folder / "r.nc")
    assert file_ds.attrs["adaptive"] == 0.25
    assert_same_records(ds, file_ds)
