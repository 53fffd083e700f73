#include "run/simulation.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/message_text.hpp"
#include "io/result_files.hpp"
#include "io/run_lock.hpp"
#include "io/units.hpp"
#include "model/memory_estimate.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "run/interrupt.hpp"
#include "run/writers.hpp"

namespace twolayer {
namespace {

DeckContents read_deck(const RunSettings& settings) {
  const std::string deck_path = unit_path(10);
  ListReader deck = ListReader::open(deck_path, "deck " + path_text(deck_path));
  return INIT(deck, settings.points, settings.order, settings.forcing);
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
struct RunMemory {
  RunMemory(const DeckContents& deck, const RunSettings& settings)
      : model(deck.P, settings.forcing, settings.window, deck.grid.bottom),
        state(model.analyse(deck.grid)),
        stepper(deck.P) {}
  TwoLayerModel model;
  State state;
  RungeKutta4 stepper;
};

// The run's memory, or a message saying how much it needs when it cannot get it.
std::unique_ptr<RunMemory> take_memory(const DeckContents& deck, const RunSettings& settings) {
  try {
    return std::make_unique<RunMemory>(deck, settings);
  } catch (const std::bad_alloc&) {
    throw RunError(memory_refusal(deck.P));
  }
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);
  // Nothing is opened for writing before the files are known to be distinct and the run holds the
  // lock of their folders; nothing is created before the deck is accepted and the memory taken.
  const std::vector<RunFile> files = run_files(settings);
  check_distinct(files);
  const RunLock lock(files);
  const DeckContents deck = read_deck(settings);
  const Params& P = deck.P;

  const std::unique_ptr<RunMemory> memory = take_memory(deck, settings);
  TwoLayerModel& model = memory->model;
  State& state = memory->state;
  RungeKutta4& stepper = memory->stepper;

  // From here SIGINT, SIGTERM or SIGHUP stops the run at the end of a step (run/interrupt.hpp), so
  // that no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  // Every result file of the run is created afresh here, before step 1 (even when NSTEP <= 0), so
  // that no file of an earlier run survives beside this run's.
  std::vector<std::unique_ptr<StepWriter>> writers;
  if (!settings.netcdf.empty())
    writers.push_back(std::make_unique<NetcdfRecords>(model, open_netcdf_writer(P, settings, deck.TREF)));
  writers.push_back(std::make_unique<CoefficientRecords>(P, unit_path(11)));
  writers.push_back(std::make_unique<GridRecords>(model, unit_path(16)));
  if (settings.energy) writers.push_back(std::make_unique<EnergyRecords>(model, unit_path(12)));
  const FiniteStateCheck finite;
  const SignalCheck interrupted(signals);
  const StopCheck* const checks[] = {&finite, &interrupted};
  const auto close_all = [&] {
    for (auto& writer : writers) writer->close();
  };

  // The loop allocates nothing: the model, the stepper's stages, the transform and the writers'
  // buffers all exist already.
  for (int ISTEP = 1; ISTEP <= P.NSTEP; ++ISTEP) {
    try {
      announce_step(ISTEP);
    } catch (const RunError&) {
      close_all();
      throw;
    }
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
