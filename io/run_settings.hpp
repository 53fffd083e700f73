#pragma once
// What a run takes from outside the deck: the array sizes, the forcing flow, whether the smooth
// window conditions the state, and whether the energy diagnostic follows the run. The defaults
// are the classic program: 4096 grid points, the linear (order 1) expansion, the forcing of
// evolution/forcing.hpp and the window on.

#include <string>
#include <vector>

#include "evolution/forcing.hpp"

namespace twolayer {

struct RunSettings {
  int points = 4096;  // NDX: the grid size the deck must give, a power of two >= 16
  int order = 1;      // NDP: perturbation order of the expansion, >= 1
  Forcing forcing{};
  bool window = true;   // the smooth window applied at every stage's conditioning
  bool energy = false;  // follow the run with the mass and energy diagnostic
  std::string netcdf;   // when not empty: the NetCDF-4 results file written beside the text units
  // Restart and checkpoints (docs/restart.md): the state file to continue from; the state file
  // written at the end, with a checkpoint every save_every steps (0: none), the last save_keep kept.
  std::string restart;
  std::string save_state;
  int save_every = 0;
  int save_keep = 3;
  bool quiet = false;  // no start lines and no progress line on standard error
  std::vector<double> probes;  // x of the probes of unit 17 (run/probe_records.hpp); none when empty
};

// Empty when the settings can run; otherwise what is wrong with them, in one line.
std::string settings_problem(const RunSettings& settings);

}  // namespace twolayer
