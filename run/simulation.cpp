#include "run/simulation.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "io/list_input.hpp"
#include "io/units.hpp"
#include "model/exponential_rk4.hpp"
#include "model/runge_kutta.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"
#include "run/budget_records.hpp"
#include "run/interrupt.hpp"
#include "run/output_schedule.hpp"
#include "run/stability_monitor.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

DeckContents read_deck(const RunSettings& settings) {
  const std::string deck_path = unit_path(10);
  ListReader deck = ListReader::open(deck_path, "deck " + deck_path);
  return INIT(deck, settings.points, settings.order, settings.forcing, settings.scheme == "rk4");
}

// What limits the accuracy of the exponential scheme at the deck's step: the source's period and
// the window's absorption, which it does not integrate exactly.
std::vector<std::string> exponential_step_warnings(const Params& P, const RunSettings& settings) {
  std::vector<std::string> warnings;
  const Forcing& F = settings.forcing;
  const double period = 2.0 * 3.141592653589793 / std::abs(F.OMEGA);
  if (F.QSRC != 0.0 && F.OMEGA != 0.0 && P.DT > period / 8.0)
    warnings.push_back("twolayer: warning: DT = " + number_text(P.DT) + " does not resolve the source's period " +
                       number_text(period) + " (2 pi/omega; eight steps a period need DT <= " +
                       number_text(period / 8.0) + "): the forcing is integrated by the explicit stages");
  const double reference = time_step_limit(P.points(), F.USTRM);
  if (settings.window && P.DT > 10.0 * reference)
    warnings.push_back("twolayer: warning: DT = " + number_text(P.DT) + " is " + number_text(P.DT / reference) +
                       " times the classical limit " + number_text(reference) +
                       ": the window absorbs once per step (its factors raised to DT over that limit), so waves "
                       "near the absorbing ends are damped in coarse steps");
  return warnings;
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);
  DeckContents deck = read_deck(settings);
  if (settings.steps >= 0) deck.P.NSTEP = settings.steps;  // --steps in place of the deck's NSTEP
  const Params& P = deck.P;
  if (P.NSTEP <= 0) return;

  TwoLayerModel model(P, settings.forcing, settings.window, deck.grid.bottom,
                      resolved_filter(settings.filter, P.points(), P.order()), settings.interfacial_tension);
  State state = model.analyse(deck.grid);
  warn_if_bottom_is_ignored(model, stderr);
  std::unique_ptr<Stepper> stepper;
  if (settings.scheme == "etdrk4") {
    stepper = std::make_unique<ExponentialRK4>(model, settings.forcing.USTRM);
    for (const std::string& warning : exponential_step_warnings(P, settings)) std::fprintf(stderr, "%s\n", warning.c_str());
  } else {
    check_initial_time_step(model, state, settings.forcing.USTRM);
    stepper = std::make_unique<RungeKutta4>(P);
  }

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
                                                      stepper->clock().time, deck.grid.bottom));
  if (settings.energy) every_step.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  if (settings.energy || settings.budget)
    every_step.push_back(
        std::make_unique<BudgetRecords>(model, settings.budget ? unit_path(13) : "", settings.energy));
  OutputSchedule schedule(settings);
  const StabilityMonitor finite(model, settings.forcing.USTRM, stderr,  // FiniteStateCheck with a diagnosis
                                settings.scheme == "rk4");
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
    const double start_time = stepper->clock().time;
    stepper->step(model, state);

    const StepView step{stepper->clock(), stepper->start_of_step(), state, start_time};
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
