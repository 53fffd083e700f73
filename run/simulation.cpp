#include "run/simulation.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/bottom_expansion.hpp"
#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/message_text.hpp"
#include "io/netcdf_output.hpp"
#include "io/number_text.hpp"
#include "io/result_files.hpp"
#include "io/run_lock.hpp"
#include "io/run_manifest.hpp"
#include "io/state_file.hpp"
#include "io/units.hpp"
#include "model/exponential_rk4.hpp"
#include "model/memory_estimate.hpp"
#include "model/runge_kutta.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"
#include "run/budget_records.hpp"
#include "run/interrupt.hpp"
#include "run/output_schedule.hpp"
#include "run/probe_records.hpp"
#include "run/record_thread.hpp"
#include "run/stability_monitor.hpp"
#include "run/start_message.hpp"
#include "run/state_saver.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

// The deck of unit 10, or with --restart the state file (a deck followed by the saved state).
DeckContents read_deck(const RunSettings& settings, SavedState& saved) {
  const bool restart = !settings.restart.empty();
  const std::string path = restart ? settings.restart : unit_path(10);
  ListReader deck = ListReader::open(path, (restart ? "restart file " : "deck ") + path_text(path));
  DeckContents contents = INIT(deck, settings.points, settings.order, settings.forcing, settings.scheme == "rk4");
  if (restart) saved = read_saved_state(deck, contents.P);
  return contents;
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

// The console line of a step, checked like any other write: a console on a pipe whose reader has
// gone (`twolayer | head -1`) ends the run with the reason.
void announce_step(int ISTEP) {
  errno = 0;
  if (std::printf(" TIME STEP %d\n", ISTEP) < 0 || std::fflush(stdout) != 0)
    throw RunError(std::string("cannot write the console (standard output): ") +
                   (errno != 0 ? std::strerror(errno) : "write error"));
}

// Everything the time loop works on, taken at once.
// A restart continues from the saved coefficients and clock (model time, step, source phase).
struct RunMemory {
  RunMemory(const DeckContents& deck, const RunSettings& settings, SavedState& saved)
      : model(deck.P, settings.forcing, settings.window, deck.grid.bottom,
              resolved_filter(settings.filter, deck.P.points(), deck.P.order()), settings.interfacial_tension),
        state(settings.restart.empty() ? model.analyse(deck.grid) : std::move(saved.state)) {
    if (settings.scheme == "etdrk4") {
      stepper = std::make_unique<ExponentialRK4>(model, settings.forcing.USTRM, saved.clock);
    } else {
      stepper = std::make_unique<RungeKutta4>(deck.P, saved.clock);
    }
  }
  TwoLayerModel model;
  State state;
  std::unique_ptr<Stepper> stepper;
};

// The run's memory, or a message saying how much it needs when it cannot get it.
std::unique_ptr<RunMemory> take_memory(const DeckContents& deck, const RunSettings& settings, SavedState& saved) {
  try {
    return std::make_unique<RunMemory>(deck, settings, saved);
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(deck.P));
  }
}

// The result records of the output schedule, written on threads of their own
// (run/record_thread.hpp): the NetCDF file on one, units 11 and 16 on another, so that a run with
// both keeps pace with the steps on two cores. The files are made here, before step 1, the NetCDF
// file first.
std::vector<std::unique_ptr<RecordThread>> start_records(const Params& P, const RunSettings& settings,
                                                         const DeckContents& deck, TwoLayerModel& model,
                                                         const State& initial, double initial_time) {
  std::vector<std::unique_ptr<StepWriter>> netcdf, text;
  RecordedFields netcdf_fields, text_fields;
  if (!settings.netcdf.empty()) {
    const NetcdfBudgetRecord budget = settings.budget ? initial_budget(model, initial) : NetcdfBudgetRecord{};
    netcdf.push_back(std::make_unique<NetcdfRecords>(P, settings.netcdf_options,
                                                     open_netcdf_writer(P, settings, deck.TREF), initial,
                                                     initial_time, deck.grid.bottom,
                                                     settings.budget ? &budget : nullptr, settings.probes));
    netcdf_fields.start_ETA = netcdf_fields.end_elevations = true;
    netcdf_fields.start_ZETA = settings.netcdf_options.interface_spectrum;
    netcdf_fields.end_potentials = settings.netcdf_options.potentials;
  }
  if (settings.text) {
    text.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11)));
    text.push_back(std::make_unique<GridRecords>(P, unit_path(16)));
    text_fields.start_ETA = text_fields.end_elevations = true;
  }
  std::vector<std::unique_ptr<RecordThread>> threads;
  try {
    if (!netcdf.empty()) threads.push_back(std::make_unique<RecordThread>(P.points(), netcdf_fields, std::move(netcdf)));
    if (!text.empty()) threads.push_back(std::make_unique<RecordThread>(P.points(), text_fields, std::move(text)));
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(P));
  }
  return threads;
}

// The run's manifest, its record list sized for the schedule's records.
std::unique_ptr<RunManifest> make_manifest(const Params& P, double TREF, const RunSettings& settings,
                                           const std::vector<RunFile>& files, const OutputSchedule& schedule,
                                           const Clock& start) {
  const std::string deck = settings.restart.empty() ? unit_path(10) : settings.restart;
  const int refresh = settings.netcdf_options.sync_every > 0 ? settings.netcdf_options.sync_every
                                                             : netcdf_chunk_records(P.points());
  const bool has_records = settings.text || !settings.netcdf.empty();  // as start_records makes them
  const long capacity = has_records ? schedule.most_records(P.NSTEP, P.DT) : 0;
  try {
    return std::make_unique<RunManifest>(settings.manifest, manifest_head(P, TREF, deck, settings, files), start,
                                         static_cast<std::size_t>(capacity), static_cast<std::size_t>(refresh));
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(P));
  }
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);
  // Loading the NetCDF library stack takes longer than reading the deck and building the model:
  // it runs alongside them.
  std::jthread netcdf_preload;
  if (!settings.netcdf.empty()) netcdf_preload = std::jthread(preload_netcdf_module);
  // Nothing is opened for writing before the files are known to be distinct and the run holds the
  // lock of their folders; nothing is created before the deck is accepted and the memory taken.
  const std::vector<RunFile> files = run_files(settings);
  check_distinct(files);
  const RunLock lock(files);
  SavedState saved;
  DeckContents deck = read_deck(settings, saved);
  if (settings.steps >= 0) deck.P.NSTEP = settings.steps;  // --steps in place of the deck's NSTEP
  const Params& P = deck.P;
  if (P.NSTEP <= 0 && !settings.restart.empty() && !settings.quiet)
    std::fprintf(stderr, "twolayer: %s has NSTEP = %d, no step to run: set NSTEP in its record 2 (docs/restart.md)\n",
                 path_text(settings.restart).c_str(), P.NSTEP);

  const std::unique_ptr<RunMemory> memory = take_memory(deck, settings, saved);
  TwoLayerModel& model = memory->model;
  State& state = memory->state;
  Stepper& stepper = *memory->stepper;
  warn_if_bottom_is_ignored(model, stderr);
  warn_if_bottom_beyond_expansion(P, model.bottom(), stderr);
  const InitialTimeStepLimit dt_limit = initial_time_step_limit(model, state, settings.forcing.USTRM);
  if (settings.scheme == "etdrk4") {
    for (const std::string& warning : exponential_step_warnings(P, settings))
      std::fprintf(stderr, "%s\n", warning.c_str());
  } else {
    check_initial_time_step(P, dt_limit, settings.forcing.USTRM);
  }
  const int first_step = saved.clock.step + 1;
  if (!settings.quiet) std::fputs(start_message(P, settings, saved.clock, dt_limit.limit).c_str(), stderr);

  // From here SIGINT, SIGTERM or SIGHUP stops the run at the end of a step (run/interrupt.hpp), so
  // that no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  // Every result file of the run is created afresh here, before step 1 (even when NSTEP <= 0), so
  // that no file of an earlier run survives beside this run's. The result records follow the
  // output schedule; units 12 and 13 follow every step.
  if (netcdf_preload.joinable()) netcdf_preload.join();
  // The manifest first: a run that cannot say what it writes writes nothing.
  OutputSchedule schedule(settings, static_cast<long>(first_step) + P.NSTEP - 1);
  const std::unique_ptr<RunManifest> manifest = make_manifest(P, deck.TREF, settings, files, schedule, stepper.clock());
  manifest->create();
  const std::vector<std::unique_ptr<RecordThread>> records =
      start_records(P, settings, deck, model, state, stepper.clock().time);
  std::vector<std::unique_ptr<StepWriter>> every_step;
  if (settings.energy) every_step.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  BudgetRecords* budget = nullptr;  // also evaluates the budget the NetCDF records carry
  if (settings.energy || settings.budget) {
    auto writer = std::make_unique<BudgetRecords>(model, settings.budget ? unit_path(13) : "", settings.energy);
    budget = writer.get();
    every_step.push_back(std::move(writer));
  }
  const bool recorded_budget = settings.budget && !settings.netcdf.empty();
  if (!settings.probes.empty())
    every_step.push_back(std::make_unique<ProbeRecords>(P, settings.probes, unit_path(17)));
  if (!settings.save_state.empty())
    every_step.push_back(std::make_unique<StateSaver>(model, deck.TREF, deck.grid.bottom, settings, first_step));
  if (!settings.quiet && ::isatty(STDERR_FILENO) == 1)
    every_step.push_back(std::make_unique<ProgressLine>(stderr, first_step, first_step + P.NSTEP - 1));
  const StabilityMonitor finite(model, settings.forcing.USTRM, stderr,  // FiniteStateCheck with a diagnosis
                                settings.scheme == "rk4");
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  const auto write_records = [&](const StepView& step) {
    const NetcdfBudgetRecord* carried = recorded_budget ? &budget->evaluate(step) : nullptr;
    for (const auto& thread : records)
      thread->write(StepView{step.clock, step.start, step.end, step.start_time, carried});
    if (!records.empty()) manifest->record(step.clock, step.start_time);  // a run with no record file has none
  };
  const auto close_all = [&] {
    for (const auto& thread : records) thread->close();
    for (auto& writer : every_step) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already. A stop says so in the manifest; any other failure leaves it saying
  // "failed" (RunManifest's destructor).
  for (int ISTEP = first_step; ISTEP < first_step + P.NSTEP; ++ISTEP) {
    try {
      announce_step(ISTEP);
    } catch (const RunError& e) {
      close_all();
      manifest->stop(stepper.clock(), "failed", e.what());
      throw;
    }
    const double start_time = stepper.clock().time;
    stepper.step(model, state);

    const StepView step{stepper.clock(), stepper.start_of_step(), state, start_time};
    const bool due = schedule.due(step.clock);
    if (due) write_records(step);
    for (auto& writer : every_step) writer->write(step);
    for (const StopCheck* stop : checks) {
      try {
        stop->check(step);
      } catch (const RunError& e) {
        if (!due) write_records(step);  // a stop leaves the records of its step, whatever the schedule
        close_all();
        manifest->stop(step.clock, "stopped", e.what());
        throw;
      }
    }
  }
  close_all();
  manifest->finish(stepper.clock());
}

}  // namespace twolayer
