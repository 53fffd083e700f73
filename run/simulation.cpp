#include "run/simulation.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/units.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "run/budget_records.hpp"
#include "run/interrupt.hpp"
#include "run/stability_monitor.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

DeckContents read_deck(const RunSettings& settings) {
  const std::string deck_path = unit_path(10);
  ListReader deck = ListReader::open(deck_path, "deck " + deck_path);
  return INIT(deck, settings.points, settings.order, settings.forcing);
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);
  const DeckContents deck = read_deck(settings);
  const Params& P = deck.P;
  if (P.NSTEP <= 0) return;

  TwoLayerModel model(P, settings.forcing, settings.window, deck.grid.bottom,
                      resolved_filter(settings.filter, P.points(), P.order()), settings.interfacial_tension);
  State state = model.analyse(deck.grid);
  check_initial_time_step(model, state, settings.forcing.USTRM);
  warn_if_bottom_is_ignored(model, stderr);
  RungeKutta4 stepper(P);

  // From here SIGINT or SIGTERM stops the run at the end of a step (run/interrupt.hpp), so that
  // no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  std::vector<std::unique_ptr<StepWriter>> writers;
  writers.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11)));
  writers.push_back(std::make_unique<GridRecords>(model, unit_path(16)));
  if (!settings.netcdf.empty())
    writers.push_back(std::make_unique<NetcdfRecords>(model, open_netcdf_writer(P, settings, deck.TREF)));
  if (settings.energy) writers.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  if (settings.energy || settings.budget)
    writers.push_back(std::make_unique<BudgetRecords>(model, settings.budget ? unit_path(13) : "", settings.energy));
  const StabilityMonitor finite(model, settings.forcing.USTRM, stderr);  // FiniteStateCheck with a diagnosis
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  const auto close_all = [&] {
    for (auto& writer : writers) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already.
  for (int ISTEP = 1; ISTEP <= P.NSTEP; ++ISTEP) {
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
