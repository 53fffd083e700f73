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
#include "run/interrupt.hpp"
#include "run/output_schedule.hpp"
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
  DeckContents deck = read_deck(settings);
  if (settings.steps >= 0) deck.P.NSTEP = settings.steps;  // --steps in place of the deck's NSTEP
  const Params& P = deck.P;
  if (P.NSTEP <= 0) return;

  TwoLayerModel model(P, settings.forcing, settings.window, deck.grid.bottom);
  State state = model.analyse(deck.grid);
  RungeKutta4 stepper(P);

  // From here SIGINT or SIGTERM stops the run at the end of a step (run/interrupt.hpp), so that
  // no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  // The result records follow the output schedule; unit 12 follows every step.
  std::vector<std::unique_ptr<StepWriter>> records, every_step;
  if (settings.text) {
    records.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11)));
    records.push_back(std::make_unique<GridRecords>(model, unit_path(16)));
  }
  if (!settings.netcdf.empty())
    records.push_back(std::make_unique<NetcdfRecords>(model, settings.netcdf_options,
                                                      open_netcdf_writer(P, settings, deck.TREF), state,
                                                      stepper.clock().time, deck.grid.bottom));
  if (settings.energy) every_step.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  OutputSchedule schedule(settings);
  const FiniteStateCheck finite;
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  const auto write_records = [&](const StepView& step) {
    for (auto& writer : records) writer->write(step);
  };
  const auto close_all = [&] {
    for (auto& writer : records) writer->close();
    for (auto& writer : every_step) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already.
  for (int ISTEP = 1; ISTEP <= P.NSTEP; ++ISTEP) {
    std::printf(" TIME STEP %d\n", ISTEP);
    std::fflush(stdout);
    const double start_time = stepper.clock().time;
    stepper.step(model, state);

    const StepView step{stepper.clock(), stepper.start_of_step(), state, start_time};
    const bool due = schedule.due(step.clock);
    if (due) write_records(step);
    for (auto& writer : every_step) writer->write(step);
    for (const StopCheck* stop : checks) {
      try {
        stop->check(step);
      } catch (const RunError&) {
        if (!due) write_records(step);  // a stop leaves the records of its step, whatever the schedule
        close_all();
        throw;
      }
    }
  }
  close_all();
}

}  // namespace twolayer
