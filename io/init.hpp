#pragma once
// INIT: reads the input deck into a value (the parameter block, the time step and the initial grid
// values) and refuses a deck the run cannot use.
//
// Deck records (list-directed): 1 (u, m) with N = 2^(m+1); 2 (NDIV, NSTEP); 3 (v, TREF) with
// DT = TREF/NDIV; 4 (HUPPER, HLOWER, RHOR); then N records of grid values (eta, phi, zeta, psi, b)
// at the grid points x = 2 pi (i-1)/N, i = 1..N. Each check runs before the next record is read.

#include <cstddef>
#include <optional>
#include <string>

#include "io/list_input.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"
#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// What a deck gives a run: the complete parameter block (grid sizes from the deck's exponent, which
// must give the run's grid; the order of the run; NSTEP, NDIV, DT = TREF/NDIV; the layers), TREF,
// and the grid values of the five fields.
struct DeckContents {
  Params P;
  double TREF = 0.0;
  GridFields grid{0};
};

// Reads the deck for a run on `points` grid points at perturbation order `order` with the forcing
// F (whose stream enters the time-step limit, and whose source must not sit on the still
// interface). The time step is held to the limit of the run's scheme where the deck alone decides
// it (model/time_step_limit.hpp: order 1); at higher orders the run checks it on the initial state.
// Throws RunError with the reason when the deck is refused, short or malformed.
DeckContents INIT(ListReader& deck, int points, int order, const Forcing& F, Scheme scheme = Scheme::rk4);

// Where the layers of `grid` cross: the free surface below the interface (eta < -HUPPER + zeta),
// or the bottom above it (-(HUPPER + HLOWER) + b > -HUPPER + zeta). A layer of zero thickness is
// allowed; one of negative thickness has no flow the expansion could describe.
struct LayerCrossing {
  std::size_t point = 0;  // the first grid point (row after row) where they cross
  std::size_t more = 0;   // the points after it where they cross too
  std::string what;       // what crosses what there, with their heights z, and what the layers must be
};
std::optional<LayerCrossing> layers_crossing(const Params& P, const GridFields& grid);

// The deck's run on a plane grid of `points_y` rows over the period `length_y` (its transforms on
// `threads` threads): every field the same on every row, uniform in y. One row leaves it as it is.
void extend_across(DeckContents& deck, int points_y, double length_y, int threads);

}  // namespace twolayer
