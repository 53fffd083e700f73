// End-to-end runs of the twolayer executable, each in a fresh temporary directory.

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "spectral/fast.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::deck_text;
using testing::Outcome;
using testing::RunDir;
using testing::complexes_of;
using testing::excerpt;
using testing::lines_of;
using testing::reals_of;
using testing::slurp;
using testing::tokens_of;

const std::string& kExe = testing::twolayer_executable();

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  RunDir dir;
};

using Files = std::vector<std::string>;

// A run of no steps still replaces the result files of an earlier run: they are created afresh,
// empty, so that no earlier result survives beside the deck that was run.
TEST_F(Executable, NoStepsLeavesEmptyResultFiles) {
  for (int nstep : {0, -3}) {
    DeckHeader h;
    h.nstep = nstep;
    dir.write("fort.10", deck_text(h, testing::two_waves));
    dir.write("fort.11", "an earlier run's spectrum\n");
    dir.write("fort.16", "an earlier run's grid\n");
    const Outcome o = dir.run();
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.16", "twolayer-run.json"}));
    EXPECT_EQ(slurp(dir / "fort.11"), "") << nstep;
    EXPECT_EQ(slurp(dir / "fort.16"), "") << nstep;
  }
}

class StepCounts : public Executable, public ::testing::WithParamInterface<int> {};

// One console line per step; unit 11 holds the header and one record of 4096 complex values per
// step, unit 16 one record of 8192 reals per step.
TEST_P(StepCounts, ConsoleAndRecords) {
  const int nstep = GetParam();
  DeckHeader h;
  h.nstep = nstep;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const Outcome o = dir.run();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::string console;
  for (int s = 1; s <= nstep; ++s) console += " TIME STEP " + std::to_string(s) + "\n";
  EXPECT_EQ(o.out, console);

  const auto spectra = lines_of(slurp(dir / "fort.11"));
  ASSERT_EQ(spectra.size(), static_cast<std::size_t>(1 + nstep));
  EXPECT_EQ(spectra[0], "11 4096");
  // "(re,im)" and nothing else.
  auto is_complex = [](const std::string& t) {
    double re = 0, im = 0;
    int used = 0;
    return std::sscanf(t.c_str(), "(%lf,%lf)%n", &re, &im, &used) == 2 && used == static_cast<int>(t.size()) &&
           std::isfinite(re) && std::isfinite(im);
  };
  for (int s = 1; s <= nstep; ++s) {
    const auto items = tokens_of(spectra[static_cast<std::size_t>(s)]);
    ASSERT_EQ(items.size(), 4096u);
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), is_complex));
  }
  const auto grids = lines_of(slurp(dir / "fort.16"));
  ASSERT_EQ(grids.size(), static_cast<std::size_t>(nstep));
  for (const auto& g : grids) {
    const auto values = reals_of(g);
    ASSERT_EQ(values.size(), 8192u);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Executable, StepCounts, ::testing::Values(1, 3),
                         [](const auto& info) { return "NSTEP" + std::to_string(info.param); });

// The grid record of step n and the coefficient record of step n+1 are the same instant; the
// latter is taken after the stage-1 window, so its grid values are F times the former's, up to
// what clearing the band removes from the product (the window's kink at x = 0 leaves a tail of at
// most J/(pi N/4), J = (15/4) sech^2(pi/2), of the largest elevation). The spectra are those of a
// real field: conjugate pairs and a real mean.
TEST_F(Executable, RecordsOfConsecutiveStepsAgree) {
  DeckHeader h;
  h.nstep = 3;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  ASSERT_EQ(dir.run("--source-strength 0").status, 0);
  const auto spectra = lines_of(slurp(dir / "fort.11"));
  const auto grids = lines_of(slurp(dir / "fort.16"));
  ASSERT_EQ(spectra.size(), 4u);
  ASSERT_EQ(grids.size(), 3u);
  const int n = 4096;
  const double J = 15.0 / 4.0 / std::pow(std::cosh(std::numbers::pi / 2), 2);
  for (int s = 1; s <= 2; ++s) {
    auto eta = complexes_of(spectra[static_cast<std::size_t>(s + 1)]);
    ASSERT_EQ(eta.size(), 4096u);
    double largest = 0.0;
    for (int i = 1; i < n; ++i) {
      largest = std::max(largest, std::abs(eta[i]));
      EXPECT_LT(std::abs(eta[i] - std::conj(eta[n - i])), 1e-15 * 0.01) << i;
    }
    EXPECT_LT(std::abs(eta[0].imag()), 1e-15 * 0.01);
    FourierTransform T(12);
    FAST(T, eta, +1.0);
    const auto grid = reals_of(grids[static_cast<std::size_t>(s - 1)]);
    double peak = 0.0, worst = 0.0;
    for (int j = 0; j < n; ++j) {
      const double x = 2.0 * std::numbers::pi * (j + 1) / n;
      const double F = 0.5 * (std::tanh((15 * x - 2 * std::numbers::pi) / 4) - std::tanh((15 * x - 28 * std::numbers::pi) / 4));
      peak = std::max(peak, std::abs(grid[2 * j]));
      worst = std::max(worst, std::abs(eta[j].real() - F * grid[2 * j]));
    }
    EXPECT_LT(worst, J / (std::numbers::pi * 1024) * peak) << "step " << s;
    EXPECT_GT(largest, 1e-3);
  }
}

struct Refusal {
  const char* what;
  std::string deck;
  std::string args;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* out) {
  *out << r.what << ": deck " << (r.deck.empty() ? std::string("missing") : excerpt(r.deck)) << ", arguments "
       << excerpt(r.args) << ", stderr " << excerpt(r.message, 200);
}

class RefusedRuns : public Executable, public ::testing::WithParamInterface<Refusal> {};

// A refused, short or malformed deck: its message word for word on standard error, status 1,
// nothing on standard output and no result file.
TEST_P(RefusedRuns, StopBeforeAnyOutput) {
  const Refusal& r = GetParam();
  if (!r.deck.empty()) dir.write("fort.10", r.deck);
  const Outcome o = dir.run(r.args);
  EXPECT_EQ(o.status, 1) << r.what;
  EXPECT_EQ(o.err, r.message + "\n") << r.what;
  EXPECT_EQ(o.out, "") << r.what;
  EXPECT_FALSE(fs::exists(dir / "fort.11")) << r.what;
  EXPECT_FALSE(fs::exists(dir / "fort.16")) << r.what;
}

DeckHeader with(void (*change)(DeckHeader&)) {
  DeckHeader h;
  change(h);
  return h;
}

std::array<double, 5> flat(double) { return {0, 0, 0, 0, 0}; }

INSTANTIATE_TEST_SUITE_P(
    Executable, RefusedRuns,
    ::testing::Values(
        // The classic messages word for word on their first line; the second says why and what reads the deck.
        Refusal{"grid exponent 10", deck_text(with([](DeckHeader& h) { h.m = 10; }), flat), "",
                "NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION\n"
                "the deck's m = 10 gives N = 2^(m+1) = 2048 grid points: run it with --points 2048 (this run has --points 4096)"},
        Refusal{"time step 0.057 with the stream", deck_text(with([](DeckHeader& h) { h.tref = 0.57; }), flat), "",
                " TIME STEP TOO LARGE \n"
                "DT = TREF/NDIV = 0.57/10 = 0.056999999999999995 exceeds the limit 0.04169261681524455 = 2 sqrt(2)/(sqrt(kmax) "
                "+ |U| kmax) of Runge-Kutta for the fastest wave kept, kmax = N/4 = 1024, with the stream U = 0.035 (without "
                "the stream: 0.08838834764831845); raise NDIV"},
        Refusal{"NDIV = 0", deck_text(with([](DeckHeader& h) { h.ndiv = 0; }), flat), "",
                "deck fort.10, record 2 (NDIV, NSTEP): NDIV = 0 must be positive (it divides TREF into the time step)"},
        Refusal{"TREF = 0", deck_text(with([](DeckHeader& h) { h.tref = 0; }), flat), "",
                "deck fort.10, record 3 (v, TREF): TREF = 0 must be positive"},
        Refusal{"negative HUPPER", deck_text(with([](DeckHeader& h) { h.hupper = -1; }), flat), "",
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): HUPPER = -1 is a negative layer thickness"},
        Refusal{"source on the still interface", deck_text(DeckHeader{}, flat), "--source-z -1",
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): the source depth |YSRC| = 1 equals HUPPER = 1: a "
                "source on the still interface leaves the forcing flow undefined"},
        Refusal{"short deck", deck_text(DeckHeader{}, flat, 4000), "",
                "deck fort.10 ends after 4004 records; it needs 4100 (4 + N), next would be record 4005 (grid point 4001)"},
        Refusal{"malformed value", "0 11\n10 1\n0 0.4\n1 2 0.9\n0 0 0 0 0\n0 0 O 0 0\n", "",
                "deck fort.10, record 6 (grid point 2), line 6: 'O' is not a number"},
        Refusal{"missing deck", "", "", "cannot open deck fort.10 (fort.10): No such file or directory"},
        Refusal{"deck of another grid size", deck_text(DeckHeader{}, flat), "--points 2048",
                "NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION\n"
                "the deck's m = 11 gives N = 2^(m+1) = 4096 grid points: run it with --points 4096 (this run has "
                "--points 2048)"},
        Refusal{"source above the still surface", deck_text(DeckHeader{}, flat), "--source-z 0.5",
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): the source at z = 0.5 is not below the still surface "
                "z = 0: the source must lie in the fluid, --source-z between -3 (the bottom, -(HUPPER + HLOWER)) and 0 "
                "(the still surface), both excluded"},
        Refusal{"source below the bottom", deck_text(DeckHeader{}, flat), "--source-z -5",
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): the source at z = -5 is not above the bottom: the "
                "source must lie in the fluid, --source-z between -3 (the bottom, -(HUPPER + HLOWER)) and 0 (the still "
                "surface), both excluded"}),
    testing::NameFromWhat{});

// A plane grid's results are NetCDF only, and what it cannot yet carry is refused with the other
// mistakes of the command line (status 2), before the deck is read.
TEST_F(Executable, PlaneGridRefusals) {
  const struct {
    std::string args, message;
  } cases[] = {
      {"--points-y 16", "twolayer: a plane grid (--points-y 16) writes no text units: give --netcdf FILE and --text off"},
      {"--points-y 24 --text off",
       "twolayer: the number of points across (--points-y) must be 1 or a power of two from 16 to 1048576, not 24"},
      {"--points-y 16 --text off --probe 1",
       "twolayer: a plane grid's probes need a y for every x: give --probe-y with as many positions as --probe"},
      {"--sponge-y --text off", "twolayer: --sponge-y needs --window sponge and a plane grid (--points-y)"},
      {"--wavemaker interface:8:0.002 --wavemaker-heading 10",
       "twolayer: --wavemaker-heading turns the train on a plane grid (--points-y)"},
      {"--points-y 16 --text off --netcdf r.nc --wavemaker interface:8:0.002 --wavemaker-heading 10",
       "twolayer: the wavemaker's train must fit the period in y: K sin(heading) LY/(2 pi) = 1.389"},
      {"--wavemaker interface:8:0.002 --wavemaker-width 4",
       "twolayer: the wavemaker's width (--wavemaker-width) must be above 0 and at most pi"},
  };
  for (const auto& c : cases) {
    const Outcome o = dir.run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.err.substr(0, c.message.size()), c.message) << c.args;
    EXPECT_FALSE(fs::exists(dir / "fort.11")) << c.args;
  }
}

// Decks written the ways people write them run exactly as the plain deck does.
TEST_F(Executable, DeckLayoutsGiveTheSameRun) {
  DeckHeader h;
  h.nstep = 1;
  const std::string plain = deck_text(h, testing::two_waves);
  dir.write("fort.10", plain);
  ASSERT_EQ(dir.run().status, 0);
  const std::string spectrum = slurp(dir / "fort.11"), grid = slurp(dir / "fort.16");

  auto grid_records = [&](auto&& rewrite) {
    std::string text = "0.0 11\n";
    const auto lines = lines_of(plain);
    std::string out;
    for (std::size_t i = 4; i < lines.size(); ++i) out += rewrite(lines[i], i - 3) + "\n";
    return out;
  };
  const std::string header_variants = "0.0, 11 ! grid exponent\n10\n1   NDIV then NSTEP\n0D0 4.0D-1 TREF\n1.0, 2.0E0,\n9.0d-1\n";
  const std::vector<std::pair<const char*, std::string>> layouts = {
      {"split, commented and D-exponent header", header_variants + grid_records([](const std::string& l, std::size_t) { return l; })},
      {"commas", header_variants + grid_records([](std::string l, std::size_t) {
         std::replace(l.begin(), l.end(), ' ', ',');
         return l;
       })},
      {"D exponents and comments", header_variants + grid_records([](std::string l, std::size_t i) {
         std::replace(l.begin(), l.end(), 'e', 'D');
         return l + "   ! point " + std::to_string(i);
       })},
      {"each record over two lines, repeat counts for the zeros", header_variants + grid_records([](const std::string& l, std::size_t) {
         const auto t = tokens_of(l);
         return t[0] + "\n" + t[1] + " " + t[2] + " 2*0";
       })},
      {"CRLF", header_variants + grid_records([](const std::string& l, std::size_t) { return l + "\r"; })},
  };
  for (const auto& [what, text] : layouts) {
    RunDir other;
    other.write("fort.10", text);
    const Outcome o = other.run();
    ASSERT_EQ(o.status, 0) << what << ": " << o.err;
    EXPECT_EQ(slurp(other / "fort.11"), spectrum) << what;
    EXPECT_EQ(slurp(other / "fort.16"), grid) << what;
  }
}

// FORTn names the deck and the result files; no fort.n file is touched then.
TEST_F(Executable, EnvironmentNamesTheUnits) {
  DeckHeader h;
  h.nstep = 2;
  const std::string deck = deck_text(h, testing::two_waves);
  dir.write("fort.10", deck);
  ASSERT_EQ(dir.run().status, 0);

  RunDir other;
  other.write("decks/wave.deck", deck);
  const Outcome o = other.run("", "FORT10=decks/wave.deck FORT11=spectrum.txt FORT16=" + (other / "grid.txt").string());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(other.files(), (Files{"decks", "grid.txt", "spectrum.txt", "twolayer-run.json"}));
  EXPECT_EQ(slurp(other / "spectrum.txt"), slurp(dir / "fort.11"));
  EXPECT_EQ(slurp(other / "grid.txt"), slurp(dir / "fort.16"));
}

// A result file that cannot be written stops the run with the file's name and the reason.
TEST_F(Executable, UnwritableResults) {
  DeckHeader h;
  h.nstep = 2;
  dir.write("fort.10", deck_text(h, testing::two_waves));

  Outcome o = dir.run("", "FORT16=/dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot write unit 16 (/dev/full): No space left on device\n");
  EXPECT_EQ(o.out.substr(0, 13), " TIME STEP 1\n");  // the loop may be a step ahead of the records

  o = dir.run("", "FORT11=missing/spectrum.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot create unit 11 (missing/spectrum.txt): No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "fort.16"));

  if (::geteuid() != 0) {
    fs::remove(dir / "fort.11");
    fs::permissions(dir.work(), fs::perms::owner_read | fs::perms::owner_exec);
    o = dir.run();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cannot create unit 11 (fort.11): Permission denied\n");
  }
}

// A state that stops being finite ends the run after the records of that step, naming the step
// and the model time.
TEST_F(Executable, NonFiniteStateStopsTheRun) {
  DeckHeader h;
  h.nstep = 3;
  dir.write("fort.10", deck_text(h, [](double) { return std::array<double, 5>{1.7e308, 0, 0, 0, 0}; }));
  const Outcome o = dir.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, " TIME STEP 1\n");
  EXPECT_EQ(o.err,
            "the state is no longer finite after time step 1 (model time 0.04); the run stops with the records of "
            "that step written\nno short wave grew before: the state became non-finite within step 1 (values of the "
            "deck or forcing beyond what the model carries?); see docs/nonlinear.md\n");
  EXPECT_EQ(lines_of(slurp(dir / "fort.11")).size(), 2u);
  EXPECT_EQ(lines_of(slurp(dir / "fort.16")).size(), 1u);
}

// At order >= 2 the time-step check counts the surface flow of the initial state: a current of
// 0.1 (phi = 0.1 sin x) Doppler-shifts the shortest carried waves (kmax 458.8 under the default
// filter) past the limit 2 sqrt(2)/(sqrt(kmax) + kmax (0.035 + 0.1)) = 0.034 for DT = 0.04. At
// order 1 the waves ride on the stream alone and the deck runs.
TEST_F(Executable, TimeStepCheckCountsTheSurfaceFlowAtOrderTwo) {
  dir.write("fort.10", deck_text(DeckHeader{}, [](double x) { return std::array<double, 5>{0, 0.1 * std::sin(x), 0, 0, 0}; }));
  Outcome o = dir.run("--order 2");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.substr(0, 22), " TIME STEP TOO LARGE \n") << o.err;
  EXPECT_NE(o.err.find("u = 0.1 "), std::string::npos) << o.err;
  o = dir.run("--order 1");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

// At order 1 an uneven bottom has no effect: the run says so. At order 2 it acts, and the run says
// that order 3 still changes its effect (a flow scattered by the bottom comes back to its own
// wavenumber only at order 3); from order 3 on nothing is said.
TEST_F(Executable, WarnsThatOrderOneIgnoresTheBottom) {
  dir.write("fort.10", deck_text(DeckHeader{}, [](double x) { return std::array<double, 5>{0, 0, 0, 0, 0.1 * std::cos(x)}; }));
  Outcome o = dir.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("warning: the bottom is not flat but the order is 1"), std::string::npos) << o.err;
  o = dir.run("--order 2");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("warning: at order 2 the bottom's effect has not converged: order 3 would change it"),
            std::string::npos)
      << o.err;
  o = dir.run("--order 3");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

// Usage errors: status 2 before anything is read or written. The grid and the order are bounded
// (a run beyond them would take gigabytes), and an empty NetCDF file name is no file.
TEST_F(Executable, UsageErrors) {
  for (const char* args : {"--points 100", "--points 8", "--points 2097152", "--points 1073741824", "--order 0",
                           "--order 17", "--order 100000", "--window maybe", "--stream inf", "--omega x", "--unknown",
                           "extra", "--netcdf ''", "--netcdf=", "--filter wide", "--filter-cut -3", "--filter-cut nan",
                           "--interfacial-tension -1", "--interfacial-tension inf", "--scheme euler",
                           "--wavemaker wind:8:0.1", "--wavemaker interface:8"}) {
    const Outcome o = dir.run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_NE(o.err, "") << args;
    EXPECT_EQ(dir.files(), Files{}) << args;
  }
}

// A mistyped option is refused with the option it is near to.
TEST_F(Executable, MistypedOptionGetsASuggestion) {
  const Outcome o = dir.run("--strem 0");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("twolayer: --strem: did you mean --stream?\n"), std::string::npos) << o.err;
}

// A plane grid's forcing when not asked for: no stream, no source and the sponge, named on the start
// line; each option given acts as on a row, and a row keeps the classic forcing.
TEST_F(Executable, PlaneGridDefaultsToNoForcingAndTheSponge) {
  DeckHeader h;
  h.m = 4;
  h.nstep = 1;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  struct Case {
    const char* options;
    const char* forcing;  // the start line's second line begins so
    const char* defaults;  // its note of the plane's defaults, or "" for none
  };
  const Case cases[] = {
      {"--points-y 16", "twolayer: stream 0 toward -x, source 0 sin(", "defaults: no stream, no source and window sponge;"},
      {"--points-y 16 --stream 0.01 --window on", "twolayer: stream 0.01 toward -x, source 0 sin(",
       "defaults: no source;"},
      {"--points-y 16 --stream 0.01 --source-strength 1e-7 --window off", "twolayer: stream 0.01 toward -x, source 1e-07 sin(",
       ""},
      {"", "twolayer: stream 0.035 toward -x, source 1e-07 sin(", ""},
  };
  for (const Case& c : cases) {
    const Outcome o = dir.run_loud(std::string("--points 32 --text off ") + c.options);
    ASSERT_EQ(o.status, 0) << c.options << o.err;
    const std::size_t second = o.err.find("twolayer: stream");
    ASSERT_NE(second, std::string::npos) << o.err;
    EXPECT_EQ(o.err.compare(second, std::strlen(c.forcing), c.forcing), 0) << c.options << "\n" << o.err;
    if (*c.defaults == '\0')
      EXPECT_EQ(o.err.find("the plane grid's defaults"), std::string::npos) << c.options << "\n" << o.err;
    else
      EXPECT_NE(o.err.find(c.defaults), std::string::npos) << c.options << "\n" << o.err;
  }
  // The default window of a plane is the sponge, the classic row's the classic window.
  EXPECT_NE(dir.run_loud("--points 32 --text off --points-y 16").err.find("window sponge"), std::string::npos);
  EXPECT_NE(dir.run_loud("--points 32 --text off").err.find("window classic"), std::string::npos);
}

// --window sponge without --sponge-width: layers 1.25 wavelengths of the initial state's longest
// energetic wave wide, at least 1 and at most pi/2 (with a warning naming the width the wave needs);
// a width given acts as given.
TEST_F(Executable, SpongeWidthFollowsTheLongestEnergeticWave) {
  DeckHeader h;
  h.m = 5;  // 64 points
  h.nstep = 1;
  struct Case {
    int k;                // the surface wave's wavenumber
    const char* options;  // beyond --window sponge
    const char* width;    // the start line's width
    const char* needed;   // the width the warning names, or "" for no warning
  };
  const Case cases[] = {
      {8, "", "layers of width 1 (the default", ""},          // 1.25 x 0.785 below 1
      {6, "", "layers of width 1.309 (the default", ""},      // 1.25 x 1.047
      {4, "", "layers of width 1.5708 (the default", "1.96"},  // 1.25 x 1.571 above pi/2
      {2, "", "layers of width 1.5708 (the default", "3.93"},
      {2, "--sponge-width 0.5", "layers of width 0.5 at both ends", ""},
  };
  for (const Case& c : cases) {
    dir.write("fort.10", deck_text(h, [&](double x) {
      return std::array<double, 5>{0.01 * std::cos(c.k * x), 0, 0, 0, 0};
    }));
    const Outcome o = dir.run_loud(std::string("--points 64 --text off --stream 0 --source-strength 0 --window sponge ") +
                                   c.options);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(c.width), std::string::npos) << c.k << " " << c.options << "\n" << o.err;
    const std::size_t warned = o.err.find("needs absorbing layers of width ");
    if (*c.needed == '\0')
      EXPECT_EQ(warned, std::string::npos) << c.k << " " << c.options << "\n" << o.err;
    else if (warned == std::string::npos)
      ADD_FAILURE() << c.k << ": no warning of the width needed\n" << o.err;
    else
      EXPECT_EQ(o.err.compare(warned + 32, std::strlen(c.needed), c.needed), 0) << c.k << "\n" << o.err;
  }
}

// Orders below 1, however written, get the range in words.
TEST_F(Executable, OrderBelowOneIsNamed) {
  for (const char* args : {"--order 0", "--order -3", "--order 1e300"}) {
    const Outcome o = dir.run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "--order: the order must be at least 1") << args;
  }
}

// At start, two lines on standard error with the effective settings (--quiet: none); the console
// lines stay on standard output. A source x outside [0, 2 pi) is taken modulo 2 pi and said.
TEST_F(Executable, StartLinesTellTheSettings) {
  DeckHeader h;
  h.m = 4;
  h.nstep = 2;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const Outcome o = dir.run_loud("--points 32 --order 2 --stream 0 --source-x 7 --probe 1 --energy");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, " TIME STEP 1\n TIME STEP 2\n");
  EXPECT_EQ(o.err,
            "twolayer: --source-x 7 is outside [0, 2 pi): the source row is periodic, taken at 0.7168146928204138\n"
            // The limit of the check at order 2: the filter leaves no wave near the band's edge.
            "twolayer: 32 points (m = 4, kept |k| <= 8), order 2, DT = 0.04 (limit 1), omega DT up to "
            "0.0398918 (at |k| 1) among the energetic waves, 2 steps "
            "from step 1 (t = 0), HUPPER 1, HLOWER 2, RHOR 0.9\n"
            "twolayer: stream 0 toward -x, source 1e-07 sin(4 t) at x = 0.7168146928204138, z = -0.001 (upper layer), "
            "window classic (applied once per step: its damping depends on DT), filter rate (cut 8); records of every step to fort.11 and fort.16; every step to fort.12 "
            "and fort.17 (1 probe)\n");
  // The schedule and the files of the records as asked.
  const Outcome netcdf_only = dir.run_loud("--points 32 --text off --netcdf r.nc --output-every 2 --budget");
  ASSERT_EQ(netcdf_only.status, 0) << netcdf_only.err;
  EXPECT_NE(netcdf_only.err.find("window classic (applied once per step: its damping depends on DT), filter off; records of every 2 steps to r.nc; every step to fort.13\n"),
            std::string::npos)
      << netcdf_only.err;
  const Outcome quiet = dir.run_loud("--quiet --points 32");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

// A wavemaker's spectrum file that is missing, bad or beyond the grid ends the run with one line
// naming the file (and the line), before any result file is made.
TEST_F(Executable, WavemakerSpectrumRefusals) {
  DeckHeader h;
  h.m = 4;
  h.nstep = 2;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  dir.write("bad.txt", "8 0.5 0\n9 x 1\n");
  dir.write("far.txt", "9 0.5 0\n");
  const struct {
    std::string args, message;
  } cases[] = {
      {"--wavemaker-spectrum none.txt --wavemaker surface:4:0.01", "cannot read the wavemaker's spectrum none.txt\n"},
      {"--wavemaker-spectrum bad.txt --wavemaker surface:4:0.01",
       "the wavemaker's spectrum bad.txt: line 2 is not \"K AMPLITUDE PHASE\" (three finite numbers)\n"},
      {"--wavemaker-spectrum far.txt --wavemaker surface:4:0.01",
       "the wavemaker's spectrum far.txt has a train of K = 9, beyond the kept band (|k| <= 8)\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = dir.run("--points 32 --window sponge " + c.args);
    EXPECT_NE(o.status, 0) << c.args;
    EXPECT_EQ(o.err, c.message) << c.args;
    EXPECT_FALSE(fs::exists(dir / "fort.11")) << c.args;
  }
}

// The zone of a surface train k = 4 (default width pi) about pi/2 reaches into the sponge's layer
// at x = 0: the run warns and goes on; about pi it is clear of both layers.
TEST_F(Executable, WavemakerWarnsWhereItMeetsTheSponge) {
  DeckHeader h;
  h.m = 5;
  h.nstep = 1;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const std::string warning = "twolayer: warning: the wavemaker's zone (width 3.141592653589793 about x = ";
  // The sponge's width given (the default follows the deck's waves, here k = 1: pi/2 with a warning).
  const Outcome near = dir.run("--points 64 --window sponge --sponge-width 1 --wavemaker surface:4:0.01");
  EXPECT_EQ(near.status, 0) << near.err;
  EXPECT_NE(near.err.find(warning + "1.5707963267948966) and the sponge's layers"), std::string::npos) << near.err;
  const Outcome clear =
      dir.run("--points 64 --window sponge --sponge-width 1 --wavemaker surface:4:0.01 --wavemaker-x 3.14159");
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(clear.err.find("warning"), std::string::npos) << clear.err;
}

// The sponge that absorbs a generated train: without --sponge-rate its peak rate is a third of the
// train's frequency where that is below 1 (the interface train k = 8 on layers 1 and 2, r = 0.9, is
// in deep water: omega^2 = k (1 - r)/(1 + r)); given, it is the one given.
TEST_F(Executable, SpongeRateFollowsAGeneratedTrain) {
  DeckHeader h;
  h.m = 5;
  h.nstep = 1;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const auto peak_rate = [&](const std::string& args) {
    const Outcome o = dir.run_loud("--points 64 --window sponge --sponge-width 1 --wavemaker interface:8:0.001 " + args);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::size_t at = o.err.find("peak rate ");
    return at == std::string::npos ? -1.0 : std::stod(o.err.substr(at + 10));
  };
  const double omega = std::sqrt(8.0 * (1.0 - 0.9) / (1.0 + 0.9));
  EXPECT_NEAR(peak_rate(""), omega / 3.0, 1e-6);
  EXPECT_EQ(peak_rate("--sponge-rate 1"), 1.0);
}

// On a terminal (a pseudo-terminal made by script(1)) standard error also carries the progress
// line, redrawn in place with a carriage return and ended after the last step.
TEST_F(Executable, ProgressLineOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  DeckHeader h;
  h.m = 4;
  h.nstep = 2;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const std::string command = "cd '" + dir.work().string() + "' && script -qec \"'" + kExe +
                              "' --points 32 >/dev/null\" /dev/null >'" + (dir.root() / "terminal").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string terminal = slurp(dir.root() / "terminal");
  EXPECT_NE(terminal.find("\r step 2/2, t = 0.08, "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" s left"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.substr(terminal.size() - 2), "\r\n") << terminal;  // the terminal's line end
}

TEST_F(Executable, HelpAndVersion) {
  Outcome o = dir.run("--help");
  EXPECT_EQ(o.status, 0);
  for (const char* item : {"--order", "=1", "--points", "=4096", "--stream", "=0.035", "--omega", "=4",
                           "--source-strength", "=1e-07", "--source-x", "=3.141592653589793", "--source-z", "=-0.001",
                           "--window", "=on", "--energy", "--version"})
    EXPECT_NE(o.out.find(item), std::string::npos) << item;
  o = dir.run("--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "twolayer 1.0.0\n");
  EXPECT_EQ(dir.files(), Files{});
}

// Other grid sizes run when --points matches the deck.
TEST_F(Executable, SmallGrid) {
  DeckHeader h;
  h.m = 3;
  h.nstep = 2;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  const Outcome o = dir.run("--points 16");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto spectra = lines_of(slurp(dir / "fort.11"));
  ASSERT_EQ(spectra.size(), 3u);
  EXPECT_EQ(spectra[0], "3 16");
  EXPECT_EQ(complexes_of(spectra[1]).size(), 16u);
  EXPECT_EQ(reals_of(lines_of(slurp(dir / "fort.16"))[1]).size(), 32u);
}

// The time loop is fourth-order accurate with a time-dependent forcing: over the same duration,
// halving the step divides the error by about 2^4 = 16. (Without the window, which is applied
// once per step and so depends on the step, the conditioning is exact.) A stage evaluated at the
// wrong time, or a wrong stage weight, drops the order.
TEST_F(Executable, FourthOrderInTime) {
  auto final_grid = [&](int ndiv) {
    DeckHeader h;
    h.m = 4;
    h.tref = 0.8;
    h.ndiv = ndiv;
    h.nstep = 5 * ndiv / 2;  // model time 2
    RunDir run;
    run.write("fort.10", deck_text(h, [](double x) {
                return std::array<double, 5>{0.05 * std::cos(x) + 0.02 * std::sin(3 * x), 0.03 * std::sin(x),
                                             0.01 * std::cos(2 * x), 0.0, 0.02 * std::cos(x)};
              }));
    const Outcome o = run.run("--points 32 --window off --source-strength 0.05 --source-z -0.4 --stream 0.2");
    EXPECT_EQ(o.status, 0) << o.err;
    return reals_of(lines_of(slurp(run / "fort.16")).back());
  };
  const auto reference = final_grid(256);
  std::vector<double> errors;
  for (int ndiv : {8, 16, 32}) {
    const auto g = final_grid(ndiv);
    double e = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i) e = std::max(e, std::abs(g[i] - reference[i]));
    errors.push_back(e);
  }
  for (std::size_t k = 0; k + 1 < errors.size(); ++k) {
    const double ratio = errors[k] / errors[k + 1];
    EXPECT_GT(ratio, 12.0) << "step halving " << k;
    EXPECT_LT(ratio, 20.0) << "step halving " << k;
  }
}

}  // namespace
}  // namespace twolayer

namespace twolayer {
namespace {

// At its first start a run says what its filter would damp of the initial state: a surface wave at
// k = 12, in the band the default rate filter damps at order 2 on 64 points (|k| > 8), holding a
// fifth of the energy; without the filter, or at order 1, nothing is said. --quiet keeps it.
TEST(ExecutableFilterShare, TheStartSaysWhatTheFilterDamps) {
  const testing::RunDir dir;
  testing::DeckHeader h;
  h.m = 5;
  h.nstep = 1;
  dir.write("fort.10", testing::deck_text(h, [](double x) {
    return std::array<double, 5>{0.002 * std::cos(2 * x) + 0.001 * std::cos(12 * x), 0, 0, 0, 0};
  }));
  const std::string options = "--points 64 --window off --stream 0 --source-strength 0 ";  // run: --quiet
  const auto said = dir.run(options + "--order 2");
  ASSERT_EQ(said.status, 0) << said.err;
  EXPECT_NE(said.err.find("twolayer: warning: 20 % of the initial energy lies where the filter damps (rate, cut 16: "
                          "|k| > 8 on the 64-point grid)"),
            std::string::npos)
      << said.err;
  for (const char* quiet : {"--order 2 --filter off", "--order 1"}) {
    const auto none = dir.run(options + quiet);
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.err.find("filter damps"), std::string::npos) << quiet << ": " << none.err;
  }
}

}  // namespace
}  // namespace twolayer
