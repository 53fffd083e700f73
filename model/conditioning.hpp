#pragma once
// The conditioning of the state at the top of every Runge-Kutta stage: the mean of both
// potentials is cleared (a potential is defined up to a constant), the four fields are multiplied
// on the grid by a smooth window that damps them toward both ends of the period, and the
// truncated band is cleared.
//
// Window, at zero-based grid index j with x = 2 pi (j+1)/N:
//   F = 1/2 [tanh((W x - 2 pi)/4) - tanh((W x - 2 pi (W-1))/4)],  W = 15:
// close to 1 inside, two ramps of width 4/W centred at x = 2 pi/W and 2 pi (W-1)/W, about 0.042 at
// the ends.

#include <span>

#include "evolution/state.hpp"
#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// Fills F (N values) with the window factors; computed once per run.
void fill_window(const Params& P, std::span<double> F);

// Conditions the four fields of y (coefficients of real fields) in place. An empty WINDOW skips the window
// (and the trips to the grid it needs); the means and the band are cleared either way.
void condition_state(const Params& P, FourierTransform& T, std::span<const double> WINDOW, State& y);

}  // namespace twolayer
