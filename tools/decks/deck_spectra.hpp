#pragma once
// The five deck fields held as Fourier coefficients while recipes add to them. Recipes write
// only kept wavenumbers, with the conjugate symmetry of real fields, so the grid values of the
// deck are band-limited and the simulator's analysis recovers these coefficients to rounding.

#include <string>
#include <vector>

#include "spectral/params.hpp"
#include "tools/decks/deck.hpp"

namespace twolayer {

// Rejects run parameters that make no physical or numerical sense (std::invalid_argument).
void check_parameters(const DeckParameters& run);

struct DeckSpectra {
  DeckParameters run;
  Params P;  // grid and layers of the deck (deck_params)
  std::vector<cplx> ETA, POTFS, ZETA, PSI, BOTTOM;
  // What a recipe made that the grid or the period cannot hold, one sentence each; the deck tool
  // gives them as warnings even when it does not describe the deck.
  std::vector<std::string> warnings;

  // A flat still state: every coefficient zero.
  explicit DeckSpectra(const DeckParameters& run);
};

// Grid values of the five fields (synthesis with FAST, real parts).
Deck synthesise_deck(const DeckSpectra& s);

}  // namespace twolayer
