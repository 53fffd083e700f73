#pragma once
// What a run takes from outside the deck: the array sizes, the forcing flow, whether the smooth
// window conditions the state, and whether the energy diagnostic follows the run. The defaults
// are the classic program: 4096 grid points, the linear (order 1) expansion, the forcing of
// evolution/forcing.hpp and the window on.

#include <string>

#include "evolution/forcing.hpp"
#include "model/spectral_filter.hpp"

namespace twolayer {

struct RunSettings {
  int points = 4096;  // NDX: the grid size the deck must give, a power of two >= 16
  int order = 1;      // NDP: perturbation order of the expansion, >= 1
  Forcing forcing{};
  bool window = true;   // the smooth window applied at every stage's conditioning
  bool energy = false;  // follow the run with the mass and energy diagnostic
  std::string netcdf;   // when not empty: the NetCDF-4 results file written beside the text units
  std::string scheme = "rk4";  // time stepping: "rk4" (classical Runge-Kutta) or "etdrk4" (exponential)
  bool budget = false;  // the two-layer energy and volume budget on unit 13
  FilterSettings filter{};
  double interfacial_tension = 0.0;  // T in the interface's dynamic condition (d psi/dt += T zeta_xx)
};

// Empty when the settings can run; otherwise what is wrong with them, in one line.
std::string settings_problem(const RunSettings& settings);

}  // namespace twolayer
