#pragma once
// A linear wave of one branch that travels one way.
//
// Given the Fourier coefficients of the elevation of the branch's own boundary (the surface for
// the surface branch, the interface for the interface branch), every non-zero wavenumber k becomes
// the free wave of that branch: the other boundary moves with the mode's elevation ratio, and the
// potentials are those of a wave proportional to exp(i(kx - Omega t)) with Omega = direction *
// sign(k) * omega(|k|), so each real Fourier component travels toward +x (direction +1) or -x
// (direction -1). From d/dt (phi, psi) = -G (eta, zeta):
//   phi_k = -i eta_k / Omega,  psi_k = -i (1 - RHOR) zeta_k / Omega.
// The mean (k = 0) is a still level change: it is added to the own boundary with no potential.

#include <span>

#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/linear_modes.hpp"

namespace twolayer {

// Adds the wave to s; `own_elevation` has one coefficient per spectral index of s's grid (kept
// wavenumbers only are read).
void add_one_way_wave(DeckSpectra& s, Branch branch, int direction, std::span<const cplx> own_elevation);

}  // namespace twolayer
