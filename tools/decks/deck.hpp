#pragma once
// An input deck of the simulator and its text form.
//
// The deck holds 4 + N list-directed records:
//   u m                      (u is ignored by the reader; N = 2^(m+1))
//   NDIV NSTEP
//   v TREF                   (v is ignored; the time step is TREF / NDIV)
//   HUPPER HLOWER RHOR
//   eta phi zeta psi b       (N lines, grid point i at x = 2 pi i / N counting from 0)
// Reals are written in the shortest form that reads back to the same double.

#include <ostream>
#include <string>
#include <vector>

#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The run parameters of a deck; the defaults are a 4096-point grid, a time step of 0.04 (within
// the simulator's time-step limit of 0.0417 with its default stream) and 250 steps.
struct DeckParameters {
  int m = 11;
  int NDIV = 25;
  int NSTEP = 250;
  double TREF = 1.0;
  double HUPPER = 1.0;
  double HLOWER = 2.0;
  double RHOR = 0.9;

  int points() const { return 1 << (m + 1); }
  double dt() const { return TREF / NDIV; }
};

// The order-1 parameter context of the deck's grid and layers (NSTEP, NDIV and DT included).
Params deck_params(const DeckParameters& run);

// Grid values of the five fields, N each: surface elevation, surface potential, interface
// elevation, interface variable (lower minus RHOR times upper potential) and bottom elevation.
struct Deck {
  DeckParameters run;
  std::vector<double> eta, phi, zeta, psi, bottom;
};

// The uniform stream the simulator runs with unless its --stream says otherwise. A deck does not
// carry the stream: the time-step judgement assumes this one unless told another
// (tools/decks/time_step_judgement.hpp).
constexpr double kDefaultStream = Forcing{}.USTRM;

// Shortest decimal text that reads back to exactly `value`.
std::string shortest(double value);

void write_deck(std::ostream& out, const Deck& deck);

}  // namespace twolayer
