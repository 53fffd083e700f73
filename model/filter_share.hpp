#pragma once
// What the filter will damp, measured at the start of a run: the share of the initial state's
// two-layer energy (linear theory, mode by mode) and of the bottom's spectrum (its mean square) in
// the band the filter changes (|k| above SpectralFilter::damped_from()). A share above 1 % shapes
// the study without the researcher asking: the run warns, naming the cut (or the grid) that would
// keep 99 % of it below the damped band.

#include <span>
#include <string>
#include <vector>

#include "evolution/state.hpp"
#include "model/spectral_filter.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The share above which the run warns.
inline constexpr double kFilteredShareLimit = 0.01;

struct FilteredShare {
  double share = 0.0;  // of the whole (the mean mode left out), 0 when there is nothing
  double keep = 0.0;   // the |k| below which 99 % of it lies
};

// The share of y's linear energy in the damped band.
FilteredShare filtered_energy_share(const Params& P, const SpectralFilter& filter, const State& y, double tension);
// The share of the bottom's mean square (its spectrum, mean left out) in the damped band.
FilteredShare filtered_bottom_share(const Params& P, const SpectralFilter& filter, std::span<const cplx> bottom);

// The warnings (none when the filter damps at most 1 % of each), without the program's prefix:
// each names the share, the damped band and the --filter-cut, or failing that the grid, whose
// damped band starts above `keep`.
std::vector<std::string> filtered_share_warnings(const Params& P, const SpectralFilter& filter, const State& y,
                                                 std::span<const cplx> bottom, double tension);

}  // namespace twolayer
