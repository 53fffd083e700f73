#include "run/simulation.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "diagnostics/bottom_expansion.hpp"
#include "io/init.hpp"
#include "io/initial_fields.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/manifest_reading.hpp"
#include "io/message_text.hpp"
#include "io/netcdf_output.hpp"
#include "io/number_text.hpp"
#include "io/replace_file.hpp"
#include "io/result_files.hpp"
#include "io/run_lock.hpp"
#include "io/run_manifest.hpp"
#include "io/state_file.hpp"
#include "io/units.hpp"
#include "model/exponential_rk4.hpp"
#include "model/filter_share.hpp"
#include "model/sponge.hpp"
#include "run/run_memory.hpp"
#include "model/runge_kutta.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"
#include "run/adaptive_step.hpp"
#include "run/budget_records.hpp"
#include "run/continuation.hpp"
#include "run/interrupt.hpp"
#include "run/output_schedule.hpp"
#include "run/probe_records.hpp"
#include "run/record_thread.hpp"
#include "run/source_check.hpp"
#include "run/stability_monitor.hpp"
#include "run/start_message.hpp"
#include "run/state_saver.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

// The deck of unit 10, or with --restart the state file (a deck followed by the saved state).
// The state file is read once: the command line has its text already, or it is read here.
DeckContents read_deck(const RunSettings& settings, SavedState& saved) {
  if (settings.restart.empty()) {
    ListReader deck = ListReader::open(unit_path(10), "deck " + path_text(unit_path(10)));
    DeckContents contents = INIT(deck, settings.points, settings.order, settings.forcing, scheme_named(settings.scheme),
                                 settings.adaptive > 0.0);
    extend_across(contents, settings.points_y, settings.length_y, settings.threads);
    if (!settings.initial.empty()) read_initial_fields(settings.initial, contents);
    return contents;
  }
  const std::string text = settings.restart_text.empty() ? read_state_text(settings.restart) : settings.restart_text;
  ListReader deck = ListReader::from_text(text, "restart file " + path_text(settings.restart));
  DeckContents contents = INIT(deck, settings.points, settings.order, settings.forcing, scheme_named(settings.scheme),
                                 settings.adaptive > 0.0);
  // A plane's rows (the carried --points-y and --length-y): row 0 is the deck's, the bottom of the
  // other rows follows the options.
  extend_across(contents, settings.points_y, settings.length_y, settings.threads);
  saved = read_saved_state(text, deck, contents.P);
  std::copy(saved.bottom_across.begin(), saved.bottom_across.end(),
            contents.grid.bottom.begin() + contents.P.points_x());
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
  const double reference = time_step_limit(P.points_x(), F.USTRM);
  if (settings.window && P.DT > 10.0 * reference)
    warnings.push_back("twolayer: warning: DT = " + number_text(P.DT) + " is " + number_text(P.DT / reference) +
                       " times the classical limit " + number_text(reference) +
                       ": the window absorbs once per step (its factors raised to DT over that limit), so waves "
                       "near the absorbing ends are damped in coarse steps");
  return warnings;
}

// --window sponge without --sponge-width: layers 1.25 wavelengths of the initial state's longest
// energetic wave wide (at least 1), at most pi/2 with a warning naming the width it would need.
void fit_sponge_width(const DeckContents& deck, RunSettings& settings) {
  const double wavelength = longest_energetic_wavelength(deck.P, deck.grid.eta, deck.grid.zeta);
  const double width = sponge_width_for(wavelength);
  settings.sponge.width = std::min(width, kWidestSponge);
  if (width > kWidestSponge)
    std::fprintf(stderr,
                 "twolayer: warning: the initial state's longest energetic wave, of length %.4g, needs absorbing "
                 "layers of width %.3g to be reflected by less than about 3e-4 of its energy; the default takes "
                 "pi/2, which leaves half the period inside and reflects up to 10 %% of such a wave "
                 "(docs/time-stepping.md); --sponge-width sets another\n",
                 wavelength, width);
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
              resolved_filter(settings.filter, deck.P.points_x(), deck.P.order()), settings.interfacial_tension,
              settings.sponge, settings.wavemaker),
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

// The result records of the output schedule, written on threads of their own
// (run/record_thread.hpp): the NetCDF file on one, units 11 and 16 on another, so that a run with
// both keeps pace with the steps on two cores. Their files are made when they are opened, the
// NetCDF file first.
std::vector<std::unique_ptr<RecordThread>> make_records(const Params& P, const RunSettings& settings,
                                                        const DeckContents& deck, TwoLayerModel& model,
                                                        const State& initial, double initial_time,
                                                        const std::array<bool, kResultFiles>& append) {
  std::vector<std::unique_ptr<StepWriter>> netcdf, text;
  RecordedFields netcdf_fields, text_fields;
  if (!settings.netcdf.empty()) {
    const NetcdfBudgetRecord budget = settings.budget ? initial_budget(model, initial) : NetcdfBudgetRecord{};
    netcdf.push_back(std::make_unique<NetcdfRecords>(P, settings, deck.TREF, initial, initial_time, deck.grid.bottom,
                                                     settings.budget ? &budget : nullptr, !settings.restart.empty(),
                                                     append[kNetcdfFile]));
    netcdf_fields.start_ETA = netcdf_fields.end_elevations = true;
    netcdf_fields.start_ZETA = settings.netcdf_options.interface_spectrum;
    netcdf_fields.end_potentials = settings.netcdf_options.potentials;
  }
  if (settings.text) {
    text.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11), append[kUnit11]));
    text.push_back(std::make_unique<GridRecords>(P, unit_path(16), append[kUnit16]));
    text_fields.start_ETA = text_fields.end_elevations = true;
  }
  std::vector<std::unique_ptr<RecordThread>> threads;
  if (!netcdf.empty()) threads.push_back(std::make_unique<RecordThread>(P.points(), netcdf_fields, std::move(netcdf)));
  if (!text.empty()) threads.push_back(std::make_unique<RecordThread>(P.points(), text_fields, std::move(text)));
  return threads;
}

// The writers of a run: the result records on their threads and the writers of every step.
struct RunWriters {
  std::vector<std::unique_ptr<RecordThread>> records;
  std::vector<std::unique_ptr<StepWriter>> every_step;
  BudgetRecords* budget = nullptr;  // also evaluates the budget the NetCDF records carry

  void open() {
    for (const auto& thread : records) thread->open();
    for (const auto& writer : every_step) writer->open();
  }
};

// append: which result files continue an earlier part's records (run/continuation.hpp); saved:
// the saved run's clock and running totals (a fresh run's are zero).
// initial_time: the record time of the initial state (OutputSchedule::record_time).
RunWriters make_writers(const DeckContents& deck, const RunSettings& settings, RunMemory& memory,
                        const SavedState& saved, const std::array<bool, kResultFiles>& append, double initial_time) {
  const Params& P = deck.P;
  TwoLayerModel& model = memory.model;
  // Both within int: the step count was checked against its bound.
  const int first_step = saved.clock.step + 1;
  const int last_step = saved.clock.step + std::max(P.NSTEP, 0);
  // A run that adapts its step ends at a model time instead (run/output_schedule.hpp).
  const double end_time = settings.adaptive > 0.0 ? adaptive_end_time(saved.clock, P.NSTEP, P.DT) : -1.0;
  RunWriters w;
  w.records = make_records(P, settings, deck, model, memory.state, initial_time, append);
  if (settings.energy) w.every_step.push_back(std::make_unique<EnergyRecords>(model, unit_path(12), append[kUnit12]));
  if (settings.energy || settings.budget) {
    auto writer = std::make_unique<BudgetRecords>(model, *memory.stepper, memory.state,
                                                  settings.budget ? unit_path(13) : "", settings.energy,
                                                  append[kUnit13], saved.totals);
    w.budget = writer.get();
    w.every_step.push_back(std::move(writer));
  }
  if (!settings.probes.empty() && !P.plane())
    w.every_step.push_back(std::make_unique<ProbeRecords>(P, settings.probes, unit_path(17), append[kUnit17]));
  if (!settings.save_state.empty())
    w.every_step.push_back(std::make_unique<StateSaver>(model, deck.TREF, deck.grid.bottom, settings, first_step,
                                                        w.budget, saved.totals, end_time));
  if (!settings.quiet && ::isatty(STDERR_FILENO) == 1)
    w.every_step.push_back(std::make_unique<ProgressLine>(stderr, first_step, last_step, end_time));
  return w;
}

// Everything the run takes, model and writers (rings, threads, buffers, the state file's text),
// before any result file is opened; or a message saying how much it needs when it cannot get it.
struct TakenMemory {
  std::unique_ptr<RunMemory> memory;
  RunWriters writers;
};

TakenMemory take_memory(const DeckContents& deck, const RunSettings& settings, SavedState& saved,
                        const std::array<bool, kResultFiles>& append, double initial_time) {
  try {
    TakenMemory taken;
    taken.memory = std::make_unique<RunMemory>(deck, settings, saved);
    taken.writers = make_writers(deck, settings, *taken.memory, saved, append, initial_time);
    return taken;
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(deck.P, settings));
  } catch (const std::system_error& e) {
    // A record thread that cannot be started lacks the memory of its stack.
    if (e.code() != std::errc::resource_unavailable_try_again) throw;
    throw RunError(memory_refusal(deck.P, settings));
  }
}

// The run's manifest, its record list sized for the schedule's records (after the earlier parts'
// of the run it describes); `also`: the other manifests of these files it replaces.
std::unique_ptr<RunManifest> make_manifest(const Params& P, double TREF, const RunSettings& settings,
                                           const std::vector<RunFile>& files, const DescribedRun& described,
                                           const std::vector<std::string>& also) {
  const int refresh = settings.netcdf_options.sync_every > 0 ? settings.netcdf_options.sync_every
                                                             : netcdf_chunk_records(P.points());
  try {
    return std::make_unique<RunManifest>(settings.manifest, manifest_head(P, TREF, described.origin, settings, files),
                                         described.origin.start, manifest_records(P, settings),
                                         static_cast<std::size_t>(refresh), described.earlier, also);
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(P, settings));
  }
}

}  // namespace

void run_simulation(const RunSettings& given) {
  if (const std::string problem = settings_problem(given); !problem.empty()) throw RunError(problem);
  // Loading the NetCDF library stack takes longer than reading the deck and building the model:
  // it runs alongside them.
  std::jthread netcdf_preload;
  if (!given.netcdf.empty()) netcdf_preload = std::jthread(preload_netcdf_module);
  // Nothing is opened for writing before the files are known to be distinct and the run holds the
  // lock of their folders; nothing is created before the deck is accepted and the memory taken.
  std::vector<RunFile> files = run_files(given);
  // Another manifest of the folder (or the continued run's, when this one goes elsewhere) that
  // lists a file this run writes would go on describing it as that run's: it is replaced by this
  // run's manifest, and is this run's to lock and to keep apart from its other files.
  const std::vector<std::string> superseded =
      manifests_of_these_files({kDefaultManifest, given.continued_manifest}, files, given.manifest);
  for (const std::string& path : superseded) {
    files.push_back({"an earlier run's manifest of these files", path, FileUse::replaced});
    files.push_back({"its temporary", path + ".tmp", FileUse::temporary});
  }
  check_distinct(files);
  check_replace_targets(files);
  RunLock lock(files);
  SavedState saved;
  DeckContents deck = read_deck(given, saved);
  if (given.steps >= 0) deck.P.NSTEP = given.steps;  // --steps in place of the deck's NSTEP
  // The wavemaker's zone, when its width is not given, as wide as the train on these layers needs:
  // every record, the manifest and a state file name the width it has.
  RunSettings settings = given;
  if (settings.wavemaker.on) {
    if (!settings.wavemaker.spectrum.empty()) {
      if (const std::string problem = read_sea_components(settings.wavemaker.spectrum, settings.wavemaker.components);
          !problem.empty())
        throw RunError(problem);
      if (const std::string problem = sea_problem(settings.wavemaker, deck.P.points_x(), deck.P.points_y());
          !problem.empty())
        throw RunError(problem);
    }
    settings.wavemaker.width = zone_width(deck.P, settings.wavemaker, settings.forcing.USTRM, settings.interfacial_tension);
    if (settings.sponge.on && !settings.sponge_rate_given && settings.restart.empty()) {
      const LinearTrain train =
          linear_train(deck.P, settings.wavemaker, settings.forcing.USTRM, settings.interfacial_tension);
      settings.sponge.rate = std::min(settings.sponge.rate, kSpongeRateOfTrain * train.omega);
    }
  }
  if (settings.sponge.on && !settings.sponge_width_given && settings.restart.empty())
    fit_sponge_width(deck, settings);
  const Params& P = deck.P;
  // A run that adapts its step shortens the steps that would pass a record: any interval is kept.
  const bool adaptive = settings.adaptive > 0.0;
  if (const std::string problem = OutputSchedule::interval_problem(settings.output_interval, P.DT);
      !problem.empty() && !adaptive)
    throw RunError(problem);
  const bool restart = !settings.restart.empty();
  // A run that adapts its step ends at a model time, in at most most_steps steps.
  const double end_time = adaptive ? adaptive_end_time(saved.clock, P.NSTEP, P.DT) : -1.0;
  const long most_steps = most_run_steps(P, settings);
  if (adaptive && static_cast<long long>(saved.clock.step) + most_steps > INT_MAX)
    throw RunError("a run that adapts its step may take " + std::to_string(most_steps) +
                   " steps over its span of model time (steps down to DT/64): step numbers would count past " +
                   std::to_string(INT_MAX) + ", the last a run numbers; give fewer steps (NSTEP) or a larger DT");
  if (restart && static_cast<long long>(saved.clock.step) + std::max(P.NSTEP, 0) > INT_MAX)
    throw RunError("restart file " + path_text(settings.restart) + " ends at step " + std::to_string(saved.clock.step) +
                   ": " + std::to_string(P.NSTEP) + " more steps would count past step " + std::to_string(INT_MAX) +
                   ", the last a run numbers");
  if (restart && !settings.quiet) {
    if (P.NSTEP <= 0)
      std::fprintf(stderr, "twolayer: %s has no steps left: --steps N continues it for N more\n",
                   path_text(settings.restart).c_str());
    if (saved.format == 1)
      std::fprintf(stderr, "twolayer: %s is a state file of format 1: it carries the grid, the order, the stream, the "
                   "source and the window; every other option is this command line's\n",
                   path_text(settings.restart).c_str());
  }
  // Which result files continue the earlier part's records (run/continuation.hpp).
  const std::array<bool, kResultFiles> append = appended_files(settings, saved);
  const int first_step = saved.clock.step + 1;
  const long last_step = static_cast<long>(first_step) + P.NSTEP - 1;
  // In model time from the saved clock; a run that adapts its step ends at end_time (its manifest's
  // NSTEP the deck's steps of DT that span it).
  OutputSchedule schedule = adaptive ? OutputSchedule::ending_at(settings, saved.clock, end_time)
                                     : OutputSchedule(settings, saved.clock, last_step, deck.TREF, P.NDIV);
  // Before anything is made: a continuation whose earlier records cannot be described is refused.
  const DescribedRun described =
      described_run(settings, saved, append, schedule, std::max(last_step, static_cast<long>(saved.clock.step)));

  TakenMemory taken = take_memory(deck, settings, saved, append, schedule.record_time(saved.clock));
  TwoLayerModel& model = taken.memory->model;
  State& state = taken.memory->state;
  Stepper& stepper = *taken.memory->stepper;
  const std::vector<std::unique_ptr<RecordThread>>& records = taken.writers.records;
  std::vector<std::unique_ptr<StepWriter>>& every_step = taken.writers.every_step;
  BudgetRecords* const budget = taken.writers.budget;
  warn_if_bottom_is_ignored(model, stderr);
  warn_if_bottom_beyond_expansion(P, model.bottom(), stderr);
  // What the filter will damp of the initial state and of the bottom (said once, at the first start).
  if (!restart)
    for (const std::string& warning :
         filtered_share_warnings(P, model.spectral_filter(), state, model.bottom(), model.interfacial_tension()))
      std::fprintf(stderr, "twolayer: warning: %s\n", warning.c_str());
  // The stepper's limit for the initial state: the one the start line prints and the run holds.
  const StepLimit dt_limit = stepper.limit(step_figures(model, settings.forcing.USTRM, state));
  if (settings.scheme == "etdrk4")
    for (const std::string& warning : exponential_step_warnings(P, settings))
      std::fprintf(stderr, "%s\n", warning.c_str());
  // A run that adapts its step takes DT as its largest step; it is refused only when even its first
  // step would fall below DT/64 (run/adaptive_step.hpp).
  AdaptiveStep adapt(settings.adaptive, P.DT, stepper.resize_tolerance());
  if (!adaptive && !dt_limit.holds(P.DT)) throw RunError(time_step_refusal(dt_limit, P.DT));
  if (adaptive && !(settings.adaptive * dt_limit.dt >= P.DT * kSmallestStepFraction))
    throw RunError("--adaptive " + number_text(settings.adaptive) + " takes steps of " +
                   number_text(settings.adaptive * dt_limit.dt) + " for the initial state (its limit " +
                   dt_limit.rule + " = " + dt_limit.value_text() + " with " + dt_limit.figures() +
                   "), below DT/64 = " + number_text(P.DT * kSmallestStepFraction) +
                   ", the smallest step of a run that adapts: give a DT at most 64 times the steps the flow allows");
  if (adaptive && settings.window && settings.scheme == "rk4")
    std::fprintf(stderr, "twolayer: warning: the classic window acts once per step, so its damping follows the "
                         "adapted step; --window sponge damps at a rate per unit time\n");
  if (settings.sponge.on && settings.sponge.rate * P.DT > kSpongeRateTimesStep)
    std::fprintf(stderr,
                 "twolayer: warning: the sponge's peak rate %s times DT = %s is %s, above %s: the explicit stages "
                 "integrate its damping poorly, and beyond about 2.8 unstably; lower --sponge-rate to at most %s or "
                 "DT\n",
                 number_text(settings.sponge.rate).c_str(), number_text(P.DT).c_str(),
                 number_text(settings.sponge.rate * P.DT).c_str(), number_text(kSpongeRateTimesStep).c_str(),
                 number_text(kSpongeRateTimesStep / P.DT).c_str());
  if (model.wavemaker().active()) {
    const Wavemaker& zone = model.wavemaker();
    // Its peak rate is the train's frequency: the explicit stages' bound is the sponge's.
    if (zone.train().omega * P.DT > kSpongeRateTimesStep)
      std::fprintf(stderr,
                   "twolayer: warning: the wavemaker's peak rate (the train's frequency %s) times DT = %s is %s, above "
                   "%s: the explicit stages integrate its relaxation poorly; lower DT to at most %s\n",
                   number_text(zone.train().omega).c_str(), number_text(P.DT).c_str(),
                   number_text(zone.train().omega * P.DT).c_str(), number_text(kSpongeRateTimesStep).c_str(),
                   number_text(kSpongeRateTimesStep / zone.train().omega).c_str());
    // The sponge damps toward rest where the zone drives toward the train: where both act, each
    // makes waves against the other. Judged on the grid: both above a tenth of their peaks.
    if (model.sponge().active() && settings.sponge.rate > 0.0) {
      const auto zone_rate = zone.sigma();
      const auto sponge_rate = model.sponge().sigma();
      const double zone_peak = kWavemakerRate * zone.train().omega;
      double both = 0.0;
      for (std::size_t j = 0; j < zone_rate.size(); ++j)
        both = std::max(both, std::min(zone_rate[j] / zone_peak, sponge_rate[j] / settings.sponge.rate));
      if (both > kZoneInSponge)
        std::fprintf(stderr,
                     "twolayer: warning: the wavemaker's zone (width %s about x = %s) and the sponge's layers (width "
                     "%s at the ends) both act at %s of their peaks: move --wavemaker-x or narrow "
                     "--wavemaker-width or --sponge-width\n",
                     number_text(settings.wavemaker.width).c_str(), number_text(settings.wavemaker.x).c_str(),
                     number_text(settings.sponge.width).c_str(), number_text(both).c_str());
    }
    // What crosses the zone from upstream and is let through spoils the train downstream.
    if (zone.leak() > kWavemakerLeak)
      std::fprintf(stderr,
                   "twolayer: warning: the wavemaker's zone lets through %s of what crosses it (exp(-omega W/(4 c_g))), "
                   "above %s: the train leaving it is short of its amplitude by as much; widen --wavemaker-width\n",
                   number_text(zone.leak()).c_str(), number_text(kWavemakerLeak).c_str());
  }
  // Runge-Kutta's own damping of the energetic waves over the run (the exponential scheme carries
  // them exactly).
  const WaveStepAccuracy accuracy = settings.scheme == "rk4"
                                        ? rk4_wave_accuracy(model, state, settings.forcing.USTRM, P.DT, P.NSTEP)
                                        : WaveStepAccuracy{};
  if (accuracy.any && accuracy.lost > 0.01)
    std::fprintf(stderr,
                 "twolayer: warning: Runge-Kutta's own damping takes %.3g %% of the energy of the initial state's "
                 "energetic waves over the %d steps (omega DT up to %.3g, at |k| %.6g on the %s): stable but not "
                 "accurate; DT <= %.4g keeps it below 1 %%, or --scheme etdrk4 carries the linear waves exactly\n",
                 100.0 * accuracy.lost, P.NSTEP, accuracy.omega_dt, accuracy.k,
                 accuracy.surface ? "surface" : "interface", accuracy.dt_for_1_percent);
  if (!settings.quiet) {
    std::fputs(start_message(P, settings, saved.clock, dt_limit, accuracy).c_str(), stderr);
    if (restart) {
      std::string line = "twolayer: continues the run saved in " + path_text(settings.restart);
      const char* separator = ", changed: ";
      for (const std::string& note : settings.continuation_notes) {
        line += separator + note;
        separator = ", ";
      }
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  // The source in the air: said at start, and once when a step ends with it there (--quiet: not).
  auto source_check = std::make_unique<SourceInAirCheck>(P, settings.forcing, stderr);
  if (!settings.quiet && source_check->acts()) source_check->check_start(state);

  // From here SIGINT, SIGTERM or SIGHUP stops the run at the end of a step (run/interrupt.hpp), so
  // that no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  // Every result file of the run is created afresh here, before step 1 (even when NSTEP <= 0), so
  // that no file of an earlier run survives beside this run's; a continued run appends to the files
  // the earlier part left (run/continuation.hpp). The result records follow the output schedule;
  // units 12 and 13 follow every step.
  if (netcdf_preload.joinable()) netcdf_preload.join();
  // The manifest first: a run that cannot say what it writes writes nothing.
  const std::unique_ptr<RunManifest> manifest = make_manifest(P, deck.TREF, settings, files, described, superseded);
  manifest->create();
  if (!settings.quiet && source_check->acts()) every_step.push_back(std::move(source_check));
  try {
    taken.writers.open();
  } catch (const std::bad_alloc&) {  // the NetCDF library's own memory, taken as it makes the file
    throw RunError(memory_refusal(P, settings));
  }
  lock.hold_created_files();
  const bool recorded_budget = settings.budget && !settings.netcdf.empty();
  const StabilityMonitor finite(model, stepper, settings.forcing.USTRM, stderr);  // FiniteStateCheck with a diagnosis
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  // The records carry the record times of the schedule's clock (OutputSchedule::record_time), the
  // manifest the same; the every-step units keep the stepper's clock.
  const auto write_records = [&](const StepView& step, double start_time) {
    const NetcdfBudgetRecord* carried = recorded_budget ? &budget->evaluate(step) : nullptr;
    const Clock recorded = schedule.record_clock(step.clock);
    for (const auto& thread : records)
      thread->write(StepView{recorded, step.start, step.end, start_time, carried});
    if (!records.empty()) manifest->record(recorded, start_time);  // a run with no record file has none
  };
  const auto close_all = [&] {
    for (const auto& thread : records) thread->close();
    for (auto& writer : every_step) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already. A stop says so in the manifest; any other failure leaves it saying
  // "failed" (RunManifest's destructor).
  // A run that adapts its step runs until its clock reaches the end time, each step set before it
  // from the stepper's limit for the state it starts from and landing on the next record's time.
  const auto going = [&](long done) { return adaptive ? stepper.clock().time < end_time : done < P.NSTEP; };
  for (long done = 0; going(done); ++done) {
    const int ISTEP = first_step + static_cast<int>(done);  // counted so that step 2147483647 can be the last
    try {
      announce_step(ISTEP);
    } catch (const RunError& e) {
      close_all();
      manifest->stop(schedule.record_clock(stepper.clock()), "failed", e.what());
      throw;
    }
    // The step that adapts: from the stepper's limit for the state it starts from, landing on the
    // next record's time or the end. A flow that would need a step below DT/64 stops the run.
    if (adaptive) {
      try {
        if (done == most_steps)
          throw RunError("the run took " + std::to_string(most_steps) + " steps without reaching its end at t = " +
                         number_text(end_time) + " (model time " + number_text(stepper.clock().time) + ")");
        adapt.prepare(stepper, stepper.limit(step_figures(model, settings.forcing.USTRM, state)),
                      stepper.clock().time, std::min(schedule.next_time(), end_time));
      } catch (const RunError& e) {
        close_all();
        manifest->stop(schedule.record_clock(stepper.clock()), "stopped", e.what());
        throw;
      }
    }
    const double start_time = stepper.clock().time;
    const double record_start = schedule.record_time(stepper.clock());
    stepper.step(model, state);

    const StepView step{stepper.clock(), stepper.start_of_step(), state, start_time};
    const bool due = schedule.due(step.clock);
    if (due) write_records(step, record_start);
    for (auto& writer : every_step) writer->write(step);
    // The stop messages name the model time as the records carry it.
    const Clock recorded = schedule.record_clock(step.clock);
    const StepView checked{recorded, step.start, step.end, record_start};
    for (const StopCheck* stop : checks) {
      try {
        stop->check(checked);
      } catch (const Interrupted& e) {
        // The records stay on their schedule: the state saved at this step continues them seamlessly.
        close_all();
        manifest->stop(recorded, "stopped", e.what());
        throw;
      } catch (const RunError& e) {
        // A diverged run leaves the records of its last step, whatever the schedule.
        if (!due) write_records(step, record_start);
        close_all();
        manifest->stop(recorded, "stopped", e.what());
        throw;
      }
    }
  }
  close_all();
  manifest->finish(schedule.record_clock(stepper.clock()));
}

}  // namespace twolayer
