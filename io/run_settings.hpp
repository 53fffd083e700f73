#pragma once
// What a run takes from outside the deck: the array sizes, the forcing flow, whether the smooth
// window conditions the state, and whether the energy diagnostic follows the run. The defaults
// are the classic program: 4096 grid points, the linear (order 1) expansion, the forcing of
// evolution/forcing.hpp and the window on.

#include <string>
#include <vector>

#include "evolution/forcing.hpp"
#include "model/spectral_filter.hpp"
#include "model/sponge.hpp"
#include "model/wavemaker.hpp"

namespace twolayer {

// What the NetCDF file holds beyond eta, zeta and the surface coefficients, and how it is written.
struct NetcdfOptions {
  bool potentials = false;          // phi and psi on the grid (--netcdf-fields potentials)
  bool interface_spectrum = false;  // the coefficients of zeta (--netcdf-fields interface_spectrum)
  int sync_every = 0;               // records between syncs to disk; 0: one chunk of records
  int deflate = 0;                  // deflate level 0 (off) .. 9, with the shuffle filter when on
};
// The bounds of the array sizes: beyond them a run would take gigabytes before its first step
// (README, --help).
inline constexpr int kMaxPoints = 1 << 20;
inline constexpr int kMaxOrder = 16;
inline constexpr long long kMaxPlanePoints = 1LL << 24;  // NX NY of a plane grid (4096 x 4096)

struct RunSettings {
  int points = 4096;  // NDX: the grid size the deck must give, a power of two in 16 .. kMaxPoints
  int order = 1;      // NDP: perturbation order of the expansion, 1 .. kMaxOrder
  // A plane grid (docs/two-dimensions.md): points across in y (1: the x-z model; else a power of
  // two from 16), the period in y, and the threads of its transforms (0: the transform's choice,
  // spectral/plane_transform.hpp). The deck's
  // fields are extended uniformly in y.
  int points_y = 1;
  double length_y = 6.283185307179586;
  int threads = 0;
  std::string initial;  // when not empty: the plane's initial fields, NetCDF on (y, x) (io/initial_fields.hpp)
  Forcing forcing{};
  bool window = true;   // the classic smooth window, applied once per step at its first stage's conditioning
  SpongeSettings sponge{};  // --window sponge: absorbing layers whose damping is a rate (window then false)
  bool sponge_width_given = false;  // --sponge-width given: else the width follows the initial state's waves
  bool sponge_rate_given = false;   // --sponge-rate given: else at most a third of a generated train's frequency
  WavemakerSettings wavemaker{};  // --wavemaker: the zone relaxing toward a linear train (model/wavemaker.hpp)
  bool energy = false;  // follow the run with the mass and energy diagnostic
  std::string netcdf;   // when not empty: the NetCDF-4 results file written beside the text units
  std::string scheme = "rk4";  // time stepping: "rk4" (classical Runge-Kutta) or "etdrk4" (exponential)
  // --adaptive F: each step takes F of the stepper's limit for the state it meets, at most the
  // deck's DT, and the run ends at the model time NSTEP DT (run/adaptive_step.hpp); 0: steps of DT.
  double adaptive = 0.0;
  bool budget = false;  // the two-layer energy and volume budget on unit 13
  FilterSettings filter{};
  double interfacial_tension = 0.0;  // T in the interface's dynamic condition (d psi/dt += T zeta_xx)
  NetcdfOptions netcdf_options{};
  // The output schedule of the result records (units 11 and 16, the NetCDF file): every
  // `output_every` steps, or, when output_interval > 0, the first step ending at or after each
  // multiple of output_interval in model time. Unit 12 follows every step.
  int output_every = 1;
  double output_interval = 0.0;
  int steps = -1;     // when >= 0: the number of time steps, in place of the deck's NSTEP
  bool text = true;   // units 11 and 16 (off: NetCDF only, or no records)
  // Restart and checkpoints (docs/restart.md): the state file to continue from; the state file
  // written at the end, with a checkpoint every save_every steps (0: none), the last save_keep kept.
  std::string restart;
  std::string restart_text;  // its contents, read once by the command line (empty: read at the start)
  std::vector<std::string> continuation_notes;  // options the continuation changed, for the start lines
  // On a plane grid, the forcing taken at the plane's defaults because its option was not given
  // ("no stream", "no source", "window sponge"), for the start lines.
  std::vector<std::string> plane_defaults;
  // The manifest of the run a continuation continues (its --manifest; empty: `manifest`), whose
  // records a continuation appending to that run's files takes (run/continuation.hpp).
  std::string continued_manifest;
  std::string save_state;
  int save_every = 0;
  int save_keep = 3;
  bool quiet = false;  // no start lines and no progress line on standard error
  std::vector<double> probes;  // x of the probes of unit 17 (run/probe_records.hpp); none when empty
  std::vector<double> probes_y;  // on a plane grid, y of each probe (NetCDF only: unit 17 is one row's)
  std::string manifest = "twolayer-run.json";  // the run's manifest (io/run_manifest.hpp)
};

// Empty when the settings can run; otherwise what is wrong with them, in one line.
std::string settings_problem(const RunSettings& settings);

}  // namespace twolayer
