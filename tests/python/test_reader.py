"""The reader against runs with known content."""

import os

import numpy as np
import pytest

from twolayer import Deck, SimulatorError, open_run, run


def free_wave_deck(m=4, nstep=6):
    """A cosine on the surface and on the interface, flat bottom; no forcing is given by the
    options of the runs below."""
    deck = Deck(m=m, ndiv=40, nstep=nstep, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    deck.eta = 0.01 * np.cos(2 * deck.x)
    deck.zeta = 0.02 * np.cos(deck.x)
    return deck


FREE = dict(stream=0.0, source_strength=0.0, window="off")


def test_text_records_become_the_dataset(tmp_path):
    deck = free_wave_deck()
    ds = run(deck, tmp_path / "run", energy=True, **FREE)
    n = deck.points
    assert ds.sizes == {"time": 7, "x": n, "time_coefficients": 6, "wavenumber": n // 2 + 1}
    assert np.allclose(ds["time"], np.arange(7) / 40)
    assert np.allclose(ds["time_coefficients"], np.arange(6) / 40)
    # The initial state first: the deck's grid values.
    assert np.array_equal(ds["eta"][0], deck.eta)
    # The wavenumbers increase; the first coefficient record is the deck's spectrum (the cosine of
    # amplitude 0.01 at k = +-2 has coefficients 0.005), to the rounding of a 32-point transform.
    assert np.all(np.diff(ds["wavenumber"]) == 1)
    first = ds["eta_hat"][0]
    assert abs(first.sel(wavenumber=2) - 0.005) < 1e-16 and abs(first.sel(wavenumber=-2) - 0.005) < 1e-16
    assert float(np.abs(first.drop_sel(wavenumber=[-2, 2])).max()) < 1e-17
    # The grid record at the end of each step is the synthesis of the coefficients at the start of
    # the next step (no window, no forcing: nothing acts between them).
    spectrum = np.zeros(n, dtype=complex)
    spectrum[ds["wavenumber"].values % n] = ds["eta_hat"][1].values
    synthesis = np.fft.ifft(spectrum) * n  # rounding of two 32-point transforms of values near 0.01
    assert np.allclose(ds["eta"][0 + 1].values, synthesis.real, rtol=0, atol=1e-16)
    assert np.isnan(ds["surface_energy"][0]) and np.all(ds["surface_energy"][1:] > 0)
    assert ds.attrs["RHOR"] == 0.9 and ds.attrs["option_stream"] == 0.0 and ds.attrs["option_window"] == "off"


def test_large_runs_are_dask_backed(tmp_path):
    ds = run(free_wave_deck(), tmp_path / "run", **FREE)
    assert ds["eta"].chunks is not None and ds["eta_hat"].chunks is not None


def test_text_and_netcdf_give_the_same_values(tmp_path):
    deck = free_wave_deck()
    text = run(deck, tmp_path / "run", netcdf="results.nc", **FREE)
    nc = open_run(tmp_path / "run" / "results.nc")
    assert set(text.data_vars) >= {"eta", "zeta", "eta_hat", "bottom"} and set(nc.data_vars) >= {"eta", "zeta",
                                                                                                   "eta_hat", "bottom"}
    assert np.array_equal(text["time"].values, nc["time"].values)
    assert np.array_equal(text["wavenumber"].values, nc["wavenumber"].values)
    # The records of every step to the bit; the initial state of the NetCDF file is the model's
    # (the deck's grid values analysed and synthesised again), within the rounding of that pair of
    # 32-point transforms.
    for name in ("eta", "zeta"):
        assert np.array_equal(text[name].values[1:], nc[name].values[1:])
        assert np.allclose(text[name].values[0], nc[name].values[0], rtol=0, atol=1e-16)
    assert np.array_equal(text["eta_hat"].values, nc["eta_hat"].values)
    assert np.allclose(text["bottom"].values, nc["bottom"].values, rtol=0, atol=1e-16)


def test_a_netcdf_only_run_opens_its_file(tmp_path):
    ds = run(free_wave_deck(m=11, nstep=2), tmp_path / "run", text="off", netcdf="run.nc", **FREE)
    assert ds.sizes["time"] == 3 and ds.sizes["x"] == 4096
    assert ds.attrs["text"] == "off"  # read from the file, whose attributes say so


# A file with 50 bytes overwritten in its header (the library reports it), in an object further on
# (the library beneath netCDF4 crashes the interpreter on it), or cut short.
@pytest.mark.parametrize("damage", [(100, None), (20000, None), (None, 0.5)], ids=["header", "object", "cut"])
def test_a_damaged_netcdf_file_is_named_and_the_interpreter_survives(tmp_path, damage):
    from twolayer.netcdf_check import UnreadableFile

    offset, keep = damage
    path = tmp_path / "run" / "run.nc"
    run(free_wave_deck(nstep=3), tmp_path / "run", text="off", netcdf="run.nc", **FREE)
    if offset is not None:
        with open(path, "r+b") as f:
            f.seek(offset)
            f.write(b"\xff" * 50)
    else:
        os.truncate(path, int(path.stat().st_size * keep))
    with pytest.raises(UnreadableFile, match=f"{path}: not a readable NetCDF file"):
        open_run(path)


def test_a_refused_run_raises_with_the_simulator_message(tmp_path):
    deck = free_wave_deck()
    deck.ndiv = 1  # DT = 1: far beyond the time-step limit
    with pytest.raises(SimulatorError, match="TIME STEP TOO LARGE"):
        run(deck, tmp_path / "run")


def test_decks_read_back_bit_for_bit(tmp_path):
    deck = free_wave_deck()
    deck.psi = np.array([5e-324, -0.0, 1e300, 0.1] * (deck.points // 4))
    deck.write(tmp_path / "fort.10")
    again = Deck.read(tmp_path / "fort.10")
    for name in ("eta", "phi", "zeta", "psi", "bottom"):
        assert np.array_equal(getattr(again, name), getattr(deck, name))
    assert again.parameters() == deck.parameters()


def test_decks_from_recipes_match_the_tool(tmp_path):
    deck = Deck.from_recipes(["mode", "--on", "interface", "-k", "2", "-a", "0.01"], m=5, rhor=0.8)
    assert deck.points == 64 and deck.rhor == 0.8
    assert abs(np.max(deck.zeta) - 0.01) < 1e-12


def test_budget_in_text_and_netcdf(tmp_path):
    """--budget: unit 13 and the NetCDF file carry the same budget at every step; the file also
    holds the initial state's, which a free run keeps (to the accuracy of a time step)."""
    deck = free_wave_deck()
    text = run(deck, tmp_path / "run", budget=True, netcdf="results.nc", **FREE)
    nc = open_run(tmp_path / "run" / "results.nc")
    for name in ("kinetic_energy_upper", "potential_energy_interface", "energy", "volume_lower",
                 "filter_removed_energy_total"):
        assert np.array_equal(text[name].values[1:], nc[name].values[1:]), name
        assert np.isnan(text[name].values[0]) and np.isfinite(nc[name].values[0]), name
    energy = nc["energy"].values
    assert energy[0] > 0 and abs(energy[1] - energy[0]) < 1e-6 * energy[0]
    assert np.all(nc["filter_removed_energy_total"].values == 0)  # order 1: no filter
