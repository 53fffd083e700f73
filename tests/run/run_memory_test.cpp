// The memory a run says it needs: the peak resident size of the built twolayer executable, run for
// one step in a fresh directory, against run_peak_bytes for the same settings. The estimate is
// meant to be within a tenth of the peak either way.

#include "run/run_memory.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;
using testing::RunDir;

const std::string& kExe = testing::twolayer_executable();

// The peak resident bytes of one run of the program with `args` in `dir`; 0 when it failed.
[[maybe_unused]] std::size_t peak_of_run(const RunDir& dir, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kExe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.work().c_str()) != 0) ::_exit(127);
    if (!::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execv(kExe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return 0;
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

TEST(RunMemory, EstimateWithinATenthOfThePeak) {
#ifdef TWOLAYER_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory is no part of a run's";
#else
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  DeckHeader h;
  h.m = 14;
  h.ndiv = 100000;  // a step within the limit of 32768 points
  h.nstep = 1;
  RunDir dir;
  dir.write("fort.10", deck_text(h, [](double) { return std::array<double, 5>{}; }));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    RunSettings settings;
  };
  RunSettings every;  // every option that takes memory, at order 2 (with the filter)
  every.order = 2;
  every.netcdf = "r.nc";
  every.netcdf_options.potentials = every.netcdf_options.interface_spectrum = true;
  every.budget = true;
  every.save_state = "s.st";
  every.probes = {1.0, 2.0};
  const Case cases[] = {
      {"the classic options", {}, RunSettings{}},
      {"every option",
       {"--order", "2", "--netcdf", "r.nc", "--netcdf-fields", "potentials,interface_spectrum", "--budget",
        "--save-state", "s.st", "--probe", "1,2"},
       every},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--quiet", "--points", "32768"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::size_t peak = peak_of_run(dir, args);
    ASSERT_GT(peak, 0u) << c.what << ": the run failed";
    const Params P = grid_params(h.m, c.settings.order, h.hupper, h.hlower, h.rhor);
    const double ratio = static_cast<double>(run_peak_bytes(P, c.settings)) / static_cast<double>(peak);
    EXPECT_NEAR(ratio, 1.0, 0.1) << c.what << ": estimate over peak " << peak << " bytes";
  }
#endif
}

// The refusal names the grid, the order and the need in whole megabytes.
TEST(RunMemory, RefusalNamesTheSizeAndTheNeed) {
  const Params P = grid_params(19, 16, 1.0, 2.0, 0.9);
  RunSettings settings;
  settings.order = 16;
  const std::string message = memory_refusal(P, settings);
  const std::string start = "not enough memory for a run of 1048576 points at order 16: it needs about ";
  ASSERT_EQ(message.rfind(start, 0), 0u) << message;
  const double megabytes = std::stod(message.substr(start.size()));
  EXPECT_NEAR(megabytes, static_cast<double>(run_peak_bytes(P, settings)) / 1e6, 1.0) << message;
  EXPECT_EQ(message.substr(message.size() - 3), " MB") << message;
}

// The checkpoints' ring holds the --save-keep kept and the one just saved, never more than the run
// makes; the manifest's list holds the schedule's records, none when no file takes records.
TEST(RunMemory, RingAndRecordListSizedForWhatTheRunMakes) {
  struct Case {
    int steps, every, keep;
    std::size_t ring;
  };
  for (const Case& c : {Case{3, 1, 2147483647, 4}, Case{10, 3, 2, 3}, Case{10, 3, 5, 4}, Case{10, 0, 3, 0},
                        Case{2147483647, 1, 2147483647, 2147483648u}}) {
    Params P = grid_params(3, 1, 1.0, 2.0, 0.9);
    P.NSTEP = c.steps;
    RunSettings settings;
    settings.save_state = "s.st";
    settings.save_every = c.every;
    settings.save_keep = c.keep;
    EXPECT_EQ(checkpoint_ring(P, settings), c.ring) << c.steps << " steps, every " << c.every << ", keep " << c.keep;
  }
  Params P = grid_params(3, 1, 1.0, 2.0, 0.9);
  P.NSTEP = 100;
  P.DT = 0.04;
  RunSettings settings;
  settings.output_every = 10;
  EXPECT_EQ(manifest_records(P, settings), 12u);  // every 10th step, the last and a stop's
  settings.text = false;
  EXPECT_EQ(manifest_records(P, settings), 0u);
  settings.netcdf = "r.nc";
  EXPECT_EQ(manifest_records(P, settings), 12u);
}

}  // namespace
}  // namespace twolayer
