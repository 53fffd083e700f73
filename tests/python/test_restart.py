"""A run continued from its saved state writes the NetCDF records the run that never stopped writes:
the same values and model times, to the bit, with the window and the source on."""

import shutil

import numpy as np
import pytest
import xarray as xr

from twolayer import Deck
from twolayer.simulator import execute

BEFORE, AFTER = 3, 4


def lively_deck(nstep):
    deck = Deck(m=5, ndiv=20, nstep=nstep, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    deck.eta = 0.01 * np.cos(deck.x) + 0.004 * np.sin(3 * deck.x)
    deck.zeta = 0.02 * np.cos(2 * deck.x + 0.3)
    deck.bottom = 0.05 * np.exp(-4 * (deck.x - 2) ** 2)
    return deck


@pytest.mark.parametrize("order", [1, 3])
def test_restarted_netcdf_records_are_the_long_runs(tmp_path, order):
    options = dict(order=order, source_strength=0.002, omega=3.0, netcdf="r.nc",
                   netcdf_fields="potentials,interface_spectrum")
    execute(lively_deck(BEFORE + AFTER), tmp_path / "whole", **options)
    execute(lively_deck(BEFORE), tmp_path / "first", save_state="s.deck", **options)
    (tmp_path / "second").mkdir()
    shutil.copy(tmp_path / "first" / "s.deck", tmp_path / "second")
    execute(None, tmp_path / "second", restart="s.deck", steps=AFTER, netcdf="r.nc",
            netcdf_fields=options["netcdf_fields"])  # output options are the continued run's own

    whole = xr.open_dataset(tmp_path / "whole" / "r.nc")
    second = xr.open_dataset(tmp_path / "second" / "r.nc")
    # The continued file starts with the saved state, the long run's record at the end of step BEFORE.
    assert second.sizes["time"] == AFTER + 1 and second.sizes["time_coefficients"] == AFTER
    for name in ("time", "eta", "zeta", "phi", "psi"):
        assert np.array_equal(second[name].values, whole[name].values[BEFORE:]), name
    for name in ("time_coefficients", "eta_hat_re", "eta_hat_im", "zeta_hat_re", "zeta_hat_im"):
        assert np.array_equal(second[name].values, whole[name].values[BEFORE:]), name
    assert np.array_equal(second["beta"].values, whole["beta"].values)
    assert "continued from s.deck" in second.attrs["history"]
