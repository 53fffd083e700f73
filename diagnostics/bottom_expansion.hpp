#pragma once
// How far the expansion about the still bottom level carries an uneven bottom (docs/nonlinear.md).
//
// Order J of the potentials takes from the bottom the Taylor terms beta^n/n! d^(n+1)phi/dz^(n+1)
// of the lower orders' flow, so the bottom's effect on the flow is a series whose term J - 1 is of
// degree J - 1 in beta. How fast it falls depends on the bottom's steepness (a ripple's terms go
// as (k a)^n) and on its height against the lower layer's depth (a ridge of half the depth falls
// by about 0.4 per order, whatever its slope), so neither figure alone decides. The judgement
// here measures the series itself, before the run: the run's own expansion (its grid held between
// 1024 and 4096 points, its layers and bottom, the surface and interface at their still levels)
// solved to a dozen orders for a few test flows of the lower layer, those of wavenumber 1, 2, 4,
// ... whose flow reaches the bottom (k h2 <= 3). Of each it takes the interface's vertical
// velocity order by order, w_1 the flow over a flat bottom and w_J (J >= 2) the bottom's terms,
// and from the worst of the test flows
//   rate      ((|w_K| + |w_(K-1)|) / (|w_(K-2)| + |w_(K-3)|))^(1/2) at the highest order K: the
//             factor by which the terms change per order (over pairs of orders, as a ripple's
//             terms alternate between the flow's wavenumbers and its own); at 1 or more the series
//             diverges and no order makes the bottom's effect more accurate; terms below 1e-12 of
//             w_1, rounding, count as nothing;
//   change M  |w_(M+1)| / |w_2 + ... + w_M|: how much order M + 1 would change the bottom's
//             effect that order M carries.
// The example's ripple patch (k 16 under h2 = 2) has rate 0.58, 0.73, 0.88, 1.18 and 2.43 at
// k a = 0.8, 1.0, 1.2, 1.6 and 3.2, as its runs converge, converge ever more slowly, stall and
// grow; a Gaussian ridge of half the lower layer's depth and steepness 0.6 has rate 0.42 and
// changes of 11 % and 4.8 % at orders 4 and 5, as the reflection of an interface packet from it
// changes by 30 % and 11 % of its energy from order 3 to 4 and from 4 to 5
// (validation/bottom_reach.py).

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "spectral/params.hpp"

namespace twolayer {

// The bottom's effect is converged at order M when order M + 1 would change it by at most this
// share (and so its energy, a reflection's, by about twice as much).
inline constexpr double kBottomChangeLimit = 0.02;

// What the bottom's expansion does, measured from the bottom alone.
struct BottomReach {
  double steepness = 0.0;  // sum over the kept band |k| |beta_k|, the mean level excluded
  double height = 0.0;     // largest |beta| over the lower layer's depth h2 (0 if h2 = 0)
  double rate = 0.0;       // factor per order of the late terms; >= 1: the series diverges
  // change[M] for M = 2 .. highest - 1 (entries 0 and 1 unused): what order M + 1 would add.
  std::vector<double> change;
  bool diverges() const { return rate >= 1.0; }
  // The lowest order from which every further order changes the bottom's effect by at most
  // kBottomChangeLimit, extrapolated with `rate` beyond the orders measured; 0 when none up to the
  // highest order the simulator carries does (the series diverges or falls too slowly).
  int converged_order() const;
};

// S of the bottom whose coefficients (index i for wavenumber i, N - i for -i) are BOTTOM; the
// mean level does not count.
double bottom_steepness(const Params& P, std::span<const cplx> BOTTOM);

// The measurements of the bottom BOTTOM (coefficients on P's grid) under P's layers, at least to
// order `order` + 1. The measurement uses the run's grid between 1024 and 4096 points: a coarser
// grid's bottom is judged on 1024 points, a finer grid's on 4096, by its part with |k| <= 1024 (the
// steepness is that of the whole bottom).
// On a plane grid the measurement is that of two sections of the bottom: the row along x and the
// column along y with the largest slopes (the column's period LY taken to 2 pi, its depths and
// heights scaled alike), each measured as one row's bottom; the reach is the worse of the two in
// every figure.
BottomReach bottom_reach(const Params& P, std::span<const cplx> BOTTOM, int order = 2);

// The same from the bottom's values at the N grid points (N a power of two, at least 16) and the
// layers, as the deck tool holds them.
BottomReach bottom_reach_of_grid(std::span<const double> bottom, double hupper, double hlower, double rhor);

// Nothing when the bottom's effect is converged at order `order`; otherwise one line (no newline)
// naming the figures and the order that would converge it.
std::string bottom_reach_warning(const BottomReach& reach, int order);

// For a deck whose order is not known yet: nothing when order 2 already converges the bottom's
// effect; otherwise one line naming the order from which it converges, or that none does.
std::string bottom_reach_advice(const BottomReach& reach);

// At order >= 2 (where the bottom acts), writes the warning of the bottom BOTTOM to `warnings`
// with the program's prefix and a newline; says nothing otherwise.
void warn_if_bottom_beyond_expansion(const Params& P, std::span<const cplx> BOTTOM, std::FILE* warnings);

}  // namespace twolayer
