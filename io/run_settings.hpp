#pragma once
// What a run takes from outside the deck: the array sizes, the forcing flow, whether the smooth
// window conditions the state, and whether the energy diagnostic follows the run. The defaults
// are the classic program: 4096 grid points, the linear (order 1) expansion, the forcing of
// evolution/forcing.hpp and the window on.

#include <string>

#include "evolution/forcing.hpp"

namespace twolayer {

// The bounds of the array sizes: beyond them a run would take gigabytes before its first step
// (README, --help).
inline constexpr int kMaxPoints = 1 << 20;
inline constexpr int kMaxOrder = 16;

struct RunSettings {
  int points = 4096;  // NDX: the grid size the deck must give, a power of two in 16 .. kMaxPoints
  int order = 1;      // NDP: perturbation order of the expansion, 1 .. kMaxOrder
  Forcing forcing{};
  bool window = true;   // the smooth window applied at every stage's conditioning
  bool energy = false;  // follow the run with the mass and energy diagnostic
  std::string netcdf;   // when not empty: the NetCDF-4 results file written beside the text units
};

// Empty when the settings can run; otherwise what is wrong with them, in one line.
std::string settings_problem(const RunSettings& settings);

}  // namespace twolayer
