#pragma once
// How far the expansion about the still bottom level carries an uneven bottom (docs/nonlinear.md).
//
// Order J of the potentials takes from the bottom the Taylor terms beta^n/n! d^(n+1)phi/dz^(n+1)
// of the lower orders' flow, and the part of that flow the bottom itself has scattered carries
// the bottom's wavenumbers: a bottom mode of wavenumber k and amplitude b brings terms of size
// (k b)^n/n!, which fall from the first one only while k b < 1. The bottom's steepness
//   S = sum over the kept band |k| |beta_k|
// (k a for a ripple or a patch of ripples of crest height a; never less than the largest slope
// |beta_x|) is that figure for the whole bottom. On the example deck (a ripple patch of wavenumber
// 16) the bottom's effect on the surface and interface elevations, compared every two orders,
// converges at S = 0.8 and 1.0, ever more slowly at 1.2, stalls at 1.6 and grows by a factor 4 to
// 6 at 3.2: beyond S = 1 a higher order does not make the bottom's effect more accurate.

#include <cstdio>
#include <span>
#include <string>

#include "spectral/params.hpp"

namespace twolayer {

// Beyond this steepness the bottom's Taylor terms grow before they fall.
inline constexpr double kBottomSteepnessLimit = 1.0;

// S of the bottom whose coefficients (index i for wavenumber i, N - i for -i) are BOTTOM; the
// mean level does not count.
double bottom_steepness(const Params& P, std::span<const cplx> BOTTOM);

// S of the bottom given by its values at the N grid points (N a power of two, at least 16), over
// the band |k| <= N/4 the simulator keeps.
double bottom_steepness_of_grid(std::span<const double> bottom);

// Nothing when S is within the limit; otherwise one line (no newline) naming S and what follows.
std::string bottom_expansion_warning(double steepness);

// At order >= 2 (where the bottom acts), writes the warning of the bottom BOTTOM to `warnings`
// with the program's prefix and a newline; says nothing otherwise.
void warn_if_bottom_beyond_expansion(const Params& P, std::span<const cplx> BOTTOM, std::FILE* warnings);

}  // namespace twolayer
