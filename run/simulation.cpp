#include "run/simulation.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/state_file.hpp"
#include "io/units.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "run/interrupt.hpp"
#include "run/probe_records.hpp"
#include "run/start_message.hpp"
#include "run/state_saver.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

// The deck of unit 10, or with --restart the state file (a deck followed by the saved state).
DeckContents read_deck(const RunSettings& settings, SavedState& saved) {
  const bool restart = !settings.restart.empty();
  const std::string path = restart ? settings.restart : unit_path(10);
  ListReader deck = ListReader::open(path, (restart ? "restart file " : "deck ") + path);
  DeckContents contents = INIT(deck, settings.points, settings.order, settings.forcing);
  if (restart) saved = read_saved_state(deck, contents.P);
  return contents;
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);
  SavedState saved;
  const DeckContents deck = read_deck(settings, saved);
  const Params& P = deck.P;
  if (P.NSTEP <= 0) {
    if (!settings.restart.empty() && !settings.quiet)
      std::fprintf(stderr, "twolayer: %s has NSTEP = %d, no step to run: set NSTEP in its record 2 (docs/restart.md)\n",
                   settings.restart.c_str(), P.NSTEP);
    return;
  }

  TwoLayerModel model(P, settings.forcing, settings.window, deck.grid.bottom);
  // A restart continues from the saved coefficients and clock (model time, step, source phase).
  State state = settings.restart.empty() ? model.analyse(deck.grid) : std::move(saved.state);
  RungeKutta4 stepper(P, saved.clock);
  const int first_step = saved.clock.step + 1;
  if (!settings.quiet) std::fputs(start_message(P, settings, saved.clock).c_str(), stderr);

  // From here SIGINT or SIGTERM stops the run at the end of a step (run/interrupt.hpp), so that
  // no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  std::vector<std::unique_ptr<StepWriter>> writers;
  writers.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11)));
  writers.push_back(std::make_unique<GridRecords>(model, unit_path(16)));
  if (!settings.netcdf.empty())
    writers.push_back(std::make_unique<NetcdfRecords>(model, open_netcdf_writer(P, settings, deck.TREF)));
  if (settings.energy) writers.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  if (!settings.probes.empty()) writers.push_back(std::make_unique<ProbeRecords>(P, settings.probes, unit_path(17)));
  if (!settings.save_state.empty())
    writers.push_back(std::make_unique<StateSaver>(model, deck.TREF, deck.grid.bottom, settings, first_step));
  if (!settings.quiet && ::isatty(STDERR_FILENO) == 1)
    writers.push_back(std::make_unique<ProgressLine>(stderr, first_step, first_step + P.NSTEP - 1));
  const FiniteStateCheck finite;
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  const auto close_all = [&] {
    for (auto& writer : writers) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already.
  for (int ISTEP = first_step; ISTEP < first_step + P.NSTEP; ++ISTEP) {
    std::printf(" TIME STEP %d\n", ISTEP);
    std::fflush(stdout);
    stepper.step(model, state);

    const StepView step{stepper.clock(), stepper.start_of_step(), state};
    for (auto& writer : writers) writer->write(step);
    for (const StopCheck* stop : checks) {
      try {
        stop->check(step);
      } catch (const RunError&) {
        close_all();
        throw;
      }
    }
  }
  close_all();
}

}  // namespace twolayer
