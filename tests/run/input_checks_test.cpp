// Inputs judged at the start, tried on the built twolayer executable in a fresh temporary
// directory: layers that cross, a thread count beyond the machine, empty numbers, positions outside
// their period, an option a continuation keeps, the start line's thread count, and runs whose
// record list or checkpoint ring would not fit in memory.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "io/number_text.hpp"
#include "spectral/plane_transform.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;
using testing::excerpt;
using testing::GridValues;
using testing::Outcome;
using testing::RunDir;

const std::string& kExe = testing::twolayer_executable();

// The small run of these tests: 16 points (m = 3), layers 1 and 2 deep, `nstep` steps.
std::string small_deck(const GridValues& values, int nstep = 1) {
  DeckHeader h;
  h.m = 3;
  h.nstep = nstep;
  return deck_text(h, values);
}

// Grid values (eta, phi, zeta, psi, b) the same at every point, or `odd` at grid point 4 alone
// (x = 3 pi/8 on 16 points) and the waves of the driver tests elsewhere.
GridValues everywhere(std::array<double, 5> v) {
  return [v](double) { return v; };
}
GridValues at_point_4(std::array<double, 5> odd) {
  return [odd](double x) { return std::abs(x - 3.0 * 3.141592653589793 / 8.0) < 1e-9 ? odd : testing::two_waves(x); };
}

const std::string kRule = "; the layers must not cross: eta >= -HUPPER + zeta >= -(HUPPER + HLOWER) + b at every point";
const std::string kPlane = " --points-y 16 --text off --netcdf r.nc";

struct Refused {
  const char* what;
  GridValues deck;
  std::string args;  // after --points 16
  int status;
  std::string message;  // standard error
};

void PrintTo(const Refused& r, std::ostream* out) {
  *out << r.what << ": twolayer --points 16" << r.args << ", stderr " << excerpt(r.message, 200);
}

class RefusedInputs : public ::testing::TestWithParam<Refused> {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  RunDir dir;
};

// Refused before step 1 with one message; nothing is written beside the deck.
TEST_P(RefusedInputs, BeforeStepOne) {
  const Refused& r = GetParam();
  dir.write("fort.10", small_deck(r.deck));
  const Outcome o = dir.run("--points 16" + r.args);
  EXPECT_EQ(o.status, r.status);
  EXPECT_EQ(o.err, r.message);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"fort.10"});
}

const std::string kMostThreads = std::to_string(most_plane_threads());

INSTANTIATE_TEST_SUITE_P(
    InputChecks, RefusedInputs,
    ::testing::Values(
        // Layers that cross, with what crosses where.
        Refused{"a bottom of 5 in depths 1 + 2", everywhere({0, 0, 0, 0, 5.0}), "", 1,
                "deck fort.10, record 5 (grid point 1): the bottom z = -(HUPPER + HLOWER) + b = 2 lies above the "
                "interface z = -HUPPER + zeta = -1 and above the free surface z = eta = 0 (and at 15 more grid "
                "points)" + kRule + "\n"},
        Refused{"a bottom of 2.5 at one point", at_point_4({0, 0, 0, 0, 2.5}), "", 1,
                "deck fort.10, record 8 (grid point 4): the bottom z = -(HUPPER + HLOWER) + b = -0.5 lies above the "
                "interface z = -HUPPER + zeta = -1" + kRule + "\n"},
        Refused{"zeta of 2 above the surface", everywhere({0, 0, 2.0, 0, 0}), "", 1,
                "deck fort.10, record 5 (grid point 1): the free surface z = eta = 0 lies below the interface z = "
                "-HUPPER + zeta = 1 (and at 15 more grid points)" + kRule + "\n"},
        Refused{"eta of -5 below the interface and the bottom", everywhere({-5.0, 0, 0, 0, 0}), "", 1,
                "deck fort.10, record 5 (grid point 1): the free surface z = eta = -5 lies below the interface z = "
                "-HUPPER + zeta = -1 and below the bottom z = -(HUPPER + HLOWER) + b = -3 (and at 15 more grid "
                "points)" + kRule + "\n"},
        Refused{"zeta of 1.5 at one point of a plane", at_point_4({0, 0, 1.5, 0, 0}), kPlane, 1,
                "deck fort.10, record 8 (grid point 4): the free surface z = eta = 0 lies below the interface z = "
                "-HUPPER + zeta = 0.5" + kRule + "\n"},
        // Bounds and empty numbers.
        Refused{"a million threads", testing::two_waves, kPlane + " --threads 1000000", 2,
                "twolayer: --threads 1000000 is more than " + kMostThreads +
                    ", 4 times the cores of this machine (more threads than cores only wait on each other): give at "
                    "most " + kMostThreads + ", or 0 for every core\n"},
        Refused{"an empty thread count", testing::two_waves, kPlane + " --threads ''", 2,
                "--threads: must be a whole number (it is empty)\nRun with --help for more information.\n"},
        Refused{"an empty count of points across", testing::two_waves, " --points-y ''", 2,
                "--points-y: must be a whole number (it is empty)\nRun with --help for more information.\n"}),
    testing::NameFromWhat{});

class InputChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
    dir.write("fort.10", small_deck(testing::two_waves, 2));
  }
  RunDir dir;
};

// A probe's y outside the plane's period is the same probe, taken inside with the note a source's
// x outside its period gets; one inside gets none.
TEST_F(InputChecks, PositionsOutsideTheirPeriodAreTakenInsideWithANote) {
  struct Case {
    std::string args;
    std::string note;  // standard error
  };
  const std::string plane = kPlane + " --length-y 4 --probe 1 --probe-y ";
  const std::string wrap = " is outside [0, 4): the plane is periodic in y (--length-y), taken at ";
  const Case cases[] = {
      {plane + "-1", "twolayer: --probe-y -1" + wrap + "3\n"},
      {plane + "9", "twolayer: --probe-y 9" + wrap + "1\n"},
      {plane + "1e300", "twolayer: --probe-y 1e+300" + wrap + number_text(std::fmod(1e300, 4.0)) + "\n"},
      {plane + "2", ""},
      {" --source-x 7", "twolayer: --source-x 7 is outside [0, 2 pi): the source row is periodic, taken at " +
                            number_text(7.0 - 2.0 * 3.141592653589793) + "\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = dir.run("--points 16 --steps 1" + c.args);
    EXPECT_EQ(o.status, 0) << c.args << ": " << o.err;
    EXPECT_EQ(o.err, c.note) << c.args;
  }
}

// A continuation that gives a kept option another value names both values, the given one read
// with the saved options it depends on (the sponge's rate with the saved --window sponge).
TEST_F(InputChecks, AKeptOptionChangedNamesBothValues) {
  Outcome o = dir.run("--points 16 --window sponge --sponge-rate 0.5 --save-state s.st");
  ASSERT_EQ(o.status, 0) << o.err;
  o = dir.run("--restart s.st --sponge-rate 2");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "twolayer: --sponge-rate 2 differs from --sponge-rate 0.5 of the run saved in restart file s.st: a "
            "continued run keeps it (start a new run to change it)\n");
}

// The start line counts the plane's transform threads in words that agree with the count.
TEST_F(InputChecks, TheStartLineSaysThreadOrThreads) {
  for (const auto& [threads, words] : {std::pair{"1", "transforms on 1 thread)"}, std::pair{"2", "transforms on 2 threads)"}}) {
    const Outcome o = dir.run_loud("--points 16 --steps 1" + kPlane + " --threads " + threads);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(words), std::string::npos) << o.err;
  }
}

// A run whose manifest's record list or checkpoint ring cannot be had says how much memory it
// needs with them and which part they take; a ring is sized for the checkpoints the run makes, so
// that a large --save-keep over a few steps takes nothing.
TEST_F(InputChecks, MemoryRefusalsCountTheRecordListAndTheCheckpointRing) {
#ifdef TWOLAYER_SANITIZED
  GTEST_SKIP() << "an address-space limit stops the sanitizers themselves";
#else
  const std::string limit = "ulimit -v 3000000;";
  const std::string most = "2147483647";
  struct Case {
    std::string args;
    std::string part;  // after "it needs about N MB, M MB of them "
  };
  const Case cases[] = {
      {"--steps " + most,
       "the manifest's list of the steps and times of 2147483647 records (--output-every or --output-interval records "
       "fewer)\n"},
      {"--steps " + most + " --output-every 1000000 --save-state s.st --save-every 1 --save-keep " + most,
       "the steps of 2147483648 checkpoints kept (--save-keep keeps fewer)\n"},
  };
  const std::string start = "not enough memory for a run of 16 points at order 1: it needs about ";
  for (const Case& c : cases) {
    const Outcome o = dir.run("--points 16 " + c.args, limit);
    EXPECT_EQ(o.status, 1) << c.args;
    ASSERT_EQ(o.err.rfind(start, 0), 0u) << o.err;
    const double total = std::stod(o.err.substr(start.size()));
    const std::size_t of = o.err.find(" MB, ");
    ASSERT_NE(of, std::string::npos) << o.err;
    const double part = std::stod(o.err.substr(of + 5));
    EXPECT_GT(part, 8000.0) << o.err;  // 24 bytes a record, 4 a checkpoint: gigabytes, not the model's megabytes
    EXPECT_GE(total, part) << o.err;
    EXPECT_EQ(o.err.substr(o.err.find(" MB of them ") + 12), c.part) << o.err;
  }
  const Outcome o = dir.run("--points 16 --steps 3 --save-state s.st --save-every 1 --save-keep " + most, limit);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
#endif
}

// A continued plane run writes its records into the file of the saved part: the NetCDF layer looks
// up attributes the file lacks, which the HDF5 library would report as error stacks on standard
// error from the thread that writes the records. The run's standard error stays its own.
TEST_F(InputChecks, AContinuedPlaneRunPrintsNoLibraryDiagnostics) {
  Outcome o = dir.run("--points 16 --steps 2 --budget --save-state s.st" + kPlane);
  ASSERT_EQ(o.status, 0) << o.err;
  // Synced after every record: the records are handed to the library on the record thread.
  o = dir.run("--restart s.st --steps 2 --netcdf-sync 1");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace twolayer
