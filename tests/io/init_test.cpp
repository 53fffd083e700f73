/*
 * Tests how INIT reads a deck and how the model is built from it. Each test reads deck text
 * through `load`, which checks the deck and derives Params. It then builds a TwoLayerModel from
 * those Params and the grid bottom, and analyses the grid fields into a State. The tests cover
 * derived sizes, the time-step limit, the coefficients of known initial fields, and a table of
 * refused decks. For the two classic messages only the first line is matched; every other message
 * is matched in full.
 */
#include "io/init.hpp"
#include "model/time_step_limit.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

#include "io/io_error.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;

// Machine epsilon, scaled by the transform size to give the tolerance for coefficient comparisons.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// A deck read for a run of NDX points at order NDP, and the model and initial state made from it.
struct Loaded {
  int NDX, NDP;
  Params P;
  double TREF = 0.0;
  std::unique_ptr<TwoLayerModel> model;
  State S;
  explicit Loaded(int ndx, int ndp = 1) : NDX(ndx), NDP(ndp) {}
};

// The steps run in order: read and check the deck, build the model with its bottom, then analyse
// the grid. A RunError thrown by INIT leaves `run.model` empty and `run.S` untouched.
void load(Loaded& run, const std::string& text, const Forcing& F = Forcing{}) {
  ListReader deck = ListReader::from_text(text, "deck fort.10");
  const DeckContents contents = INIT(deck, run.NDX, run.NDP, F);
  run.P = contents.P;
  run.TREF = contents.TREF;
  run.model = std::make_unique<TwoLayerModel>(contents.P, F, true, contents.grid.bottom);
  run.S = run.model->analyse(contents.grid);
}

// Five zero values for each grid point, which is the record width that deck_text writes for every
// x.
std::array<double, 5> flat(double) { return {0.0, 0.0, 0.0, 0.0, 0.0}; }

// NDX = 4096 goes with m = 11, since N = 2^(m+1). DT = 1.25/40 = 0.03125 is exact in binary, so
// equality holds. It is also below the limit of about 0.0417.
TEST(Init, DerivedSizesOfTheClassicGrid) {
  Loaded run(4096);
  DeckHeader h;
  h.ndiv = 40;
  h.nstep = 7;
  h.tref = 1.25;
  load(run, deck_text(h, flat));
  const Params& P = run.P;
  EXPECT_EQ(P.NUMB, (std::array<int, 10>{1, 11, 12, 1025, 1026, 3072, 3073, 4096, 4097, 1024}));
  EXPECT_EQ(P.NDIV, 40);
  EXPECT_EQ(P.NSTEP, 7);
  EXPECT_EQ(P.DT, 1.25 / 40);
  EXPECT_EQ(run.TREF, 1.25);
  EXPECT_EQ(P.HUPPER, 1.0);
  EXPECT_EQ(P.HLOWER, 2.0);
  EXPECT_EQ(P.RHOR, 0.9);
  // Kept wavenumbers: 0..1024 and -1024..-1, 2049 of them.
  int kept = 0;
  for_each_kept(P, [&](int) { ++kept; });
  EXPECT_EQ(kept, 2049);
  // Index 1024 is the last positive kept wavenumber and 3072 is -1024, so the band 1025..3071 has
  // k = 0.
  EXPECT_EQ(run.model->wavenumbers().k[1024], 1024.0);
  EXPECT_EQ(run.model->wavenumbers().k[3072], -1024.0);
  EXPECT_EQ(run.model->wavenumbers().k[4095], -1.0);
  EXPECT_EQ(run.model->wavenumbers().k[1025], 0.0);
  EXPECT_EQ(run.model->wavenumbers().cosh_h2[2000], 1.0);  // cosh(0) in the band
}

// At N = 2048 the kept kmax is 512 and sqrt(kmax) = 32. Without a stream the limit is 2 sqrt(2)/32
// = sqrt(8/1024).
TEST(Init, TimeStepLimit) {
  Params P = grid_params(11, 1, 1.0, 1.0, 0.9);
  Forcing still;
  still.USTRM = 0.0;
  EXPECT_EQ(time_step_limit(P.points(), still.USTRM), std::sqrt(8.0 / 1024.0));
  // The stream 0.035 carries the fastest wave at 35.84 on top of its phase speed sqrt(1024) = 32.
  EXPECT_NEAR(time_step_limit(P.points(), Forcing{}.USTRM), 2.0 * std::numbers::sqrt2 / 67.84, 1e-17);
  Forcing upstream;
  upstream.USTRM = -0.035;
  // Only |USTRM| enters the limit, so an upstream flow gives the same step as the default
  // downstream one.
  EXPECT_EQ(time_step_limit(P.points(), upstream.USTRM), time_step_limit(P.points(), Forcing{}.USTRM));
}

// A cosine of amplitude A on the grid is A/2 at wavenumbers +1 and -1 and nothing else; a
// constant bottom is its mean alone; a mode above N/4 is cleared with the truncated band.
TEST(Init, InitialFieldsBecomeCoefficients) {
  // On a 16-point grid the five record columns are ETA, POTFS, ZETA, PSI and the bottom. Example:
  // sin 2x = (e^{2ix} - e^{-2ix})/(2i), which gives -i/2 at index 2 and +i/2 at index 14 (k = -2).
  const double A = 0.3, c = -0.7;
  Loaded run(16);
  DeckHeader h;
  h.m = 3;
  load(run, deck_text(h, [&](double x) {
         return std::array<double, 5>{A * std::cos(x), std::sin(2 * x), 0.5 * std::cos(6 * x), 1.0 + std::sin(x), c};
       }));
  const State& S = run.S;
  const std::span<const cplx> BOTTOM = run.model->bottom();
  const double tol = 16 * kEps;  // rounding of a 16-point transform of O(1) values
  for (int i = 0; i < 16; ++i) {
    const cplx eta = (i == 1 || i == 15) ? cplx(A / 2, 0) : cplx{};
    const cplx phi = i == 2 ? cplx(0, -0.5) : i == 14 ? cplx(0, 0.5) : cplx{};
    // 1 + sin x gives the mean 1 at index 0 and -i/2 and +i/2 at k = 1 and k = -1.
    const cplx psi = i == 0 ? cplx(1, 0) : i == 1 ? cplx(0, -0.5) : i == 15 ? cplx(0, 0.5) : cplx{};
    const cplx bottom = i == 0 ? cplx(c, 0) : cplx{};
    EXPECT_LT(std::abs(S.ETA[i] - eta), tol) << i;
    EXPECT_LT(std::abs(S.POTFS[i] - phi), tol) << i;
    EXPECT_LT(std::abs(S.PSI[i] - psi), tol) << i;
    EXPECT_LT(std::abs(BOTTOM[i] - bottom), tol) << i;
    // cos 6x lies in the truncated band (5..11 for N = 16), which is exactly zero.
    if (!is_kept(run.P, i)) {
      EXPECT_EQ(S.ZETA[i], cplx{}) << i;
    } else {
      EXPECT_LT(std::abs(S.ZETA[i]), tol) << i;
    }
  }
}

// One refused deck: `what` names the case and, through NameFromWhat, the test instance. `forcing`
// feeds the checks that depend on the source or stream.
struct Refusal {
  const char* what;
  std::string text;
  Forcing forcing;
  std::string message;
};

// Called by gtest to print a failing parameter, with long deck text and messages shortened by
// excerpt.
void PrintTo(const Refusal& r, std::ostream* out) {
  const Forcing& f = r.forcing;
  using testing::shortest;
  *out << r.what << ": deck " << testing::excerpt(r.text) << ", forcing USTRM = " << shortest(f.USTRM)
       << ", OMEGA = " << shortest(f.OMEGA) << ", QSRC = " << shortest(f.QSRC) << ", XSRC = " << shortest(f.XSRC)
       << ", YSRC = " << shortest(f.YSRC) << ", message " << testing::excerpt(r.message, 200);
}

// These two messages keep the classic wording on their first line, followed by an explanation that
// the test does not match word for word.
const std::string kSize = "NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION";
const std::string kStep = " TIME STEP TOO LARGE ";

class RefusedDecks : public ::testing::TestWithParam<Refusal> {};

// Each check refuses its deck with its message before the next record is read: the records after
// the faulty one are garbage here and are never reached.
TEST_P(RefusedDecks, WithTheirMessage) {
  const Refusal& r = GetParam();
  Loaded run(4096);
  try {
    load(run, r.text, r.forcing);
    // Reached only if load returns normally. Any exception other than RunError escapes the catch
    // and fails the test.
    FAIL() << r.what << ": accepted";
  } catch (const RunError& e) {
    const std::string message = e.what();
    // Compares the first line with the classic text and requires a non-empty second line after the
    // newline.
    if (r.message == kSize || r.message == kStep) {
      // The classic message word for word as the first line, a second line explaining it.
      EXPECT_EQ(message.substr(0, message.find('\n')), r.message) << r.what;
      EXPECT_GT(message.size(), r.message.size() + 1) << r.what << ": " << message;
    } else {
      EXPECT_EQ(message, r.message) << r.what;
    }
  }
}

// Default forcing with only the source depth moved, for the check against the still interface at
// -HUPPER.
Forcing source_at(double z) {
  Forcing f;
  f.YSRC = z;
  return f;
}

Forcing no_stream() {
  Forcing f;
  f.USTRM = 0.0;
  return f;
}

// Limits for N = 4096, where kmax = 1024 and sqrt(kmax) = 32. With the default stream 0.035 the
// denominator is 32 + 35.84 = 67.84.
const double kStillLimit = std::sqrt(8.0 / 1024.0);
const double kStreamLimit = 2.0 * std::sqrt(2.0) / (32.0 + 0.035 * 1024.0);

// Each deck ends in garbage after the faulty record, so a check that read past it would fail with
// a different message. With NDIV = 1, DT equals TREF, so TREF one ulp above a limit is refused.
INSTANTIATE_TEST_SUITE_P(
    Init, RefusedDecks,
    ::testing::Values(
        Refusal{"m = 10", "0 10\ngarbage\n", {},
                kSize + "\nthe deck's m = 10 gives N = 2^(m+1) = 2048 grid points: run it with --points 2048 (this run "
                        "has --points 4096)"},
        Refusal{"m = 1", "0 1\ngarbage\n", {},
                kSize + "\nthe deck's m = 1 gives no grid the simulator runs (m from 3 to 28 gives 16 to 2^29 points); "
                        "this run has --points 4096"},
        Refusal{"m = 12", "0 12\ngarbage\n", {}, kSize},
        Refusal{"m = 0", "0 0\ngarbage\n", {}, kSize},
        Refusal{"m = -1", "0 -1\ngarbage\n", {}, kSize},
        Refusal{"m = 31 (shift beyond int)", "0 31\ngarbage\n", {}, kSize},
        Refusal{"m = 2147483647", "0 2147483647\ngarbage\n", {}, kSize},
        Refusal{"NDIV = 0", "0 11\n0 5\ngarbage\n", {},
                "deck fort.10, record 2 (NDIV, NSTEP): NDIV = 0 must be positive (it divides TREF into the time step)"},
        Refusal{"NDIV < 0", "0 11\n-4 5\ngarbage\n", {},
                "deck fort.10, record 2 (NDIV, NSTEP): NDIV = -4 must be positive (it divides TREF into the time step)"},
        Refusal{"TREF = 0", "0 11\n10 5\n0 0\ngarbage\n", {}, "deck fort.10, record 3 (v, TREF): TREF = 0 must be positive"},
        Refusal{"TREF < 0", "0 11\n10 5\n0 -1.5\ngarbage\n", {},
                "deck fort.10, record 3 (v, TREF): TREF = -1.5 must be positive"},
        Refusal{"DT above the limit with the stream", "0 11\n10 5\n0 0.57\ngarbage\n", {},
                kStep + "\nDT = TREF/NDIV = 0.57/10 = 0.056999999999999995 exceeds the limit 0.04169261681524455 = 2 "
                        "sqrt(2)/(sqrt(kmax) + |U| kmax) of Runge-Kutta for the fastest wave kept, kmax = N/4 = 1024, "
                        "with the stream U = 0.035 (without the stream: 0.08838834764831845); raise NDIV"},
        Refusal{"DT just above the still-water limit",
                "0 11\n1 5\n0 " + testing::shortest(std::nextafter(kStillLimit, 1.0)) + "\ngarbage\n", no_stream(),
                kStep},
        Refusal{"DT just above the limit with the stream",
                "0 11\n1 5\n0 " + testing::shortest(std::nextafter(kStreamLimit, 1.0)) + "\ngarbage\n", {}, kStep},
        Refusal{"negative HUPPER", "0 11\n10 5\n0 0.4\n-1 2 0.9\ngarbage\n", {},
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): HUPPER = -1 is a negative layer thickness"},
        Refusal{"negative HLOWER", "0 11\n10 5\n0 0.4\n1 -0.25 0.9\ngarbage\n", {},
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): HLOWER = -0.25 is a negative layer thickness"},
        Refusal{"negative RHOR", "0 11\n10 5\n0 0.4\n1 2 -0.9\ngarbage\n", {},
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): RHOR = -0.9 is a negative density ratio"},
        Refusal{"source on the still interface", "0 11\n10 5\n0 0.4\n0.5 2 0.9\ngarbage\n", source_at(-0.5),
                "deck fort.10, record 4 (HUPPER, HLOWER, RHOR): the source depth |YSRC| = 0.5 equals HUPPER = 0.5: "
                "a source on the still interface leaves the forcing flow undefined"},
        Refusal{"empty deck", "", {}, "deck fort.10 ends after 0 records, next would be record 1 (u, m)"},
        Refusal{"header only", "0 11\n10 5\n0 0.4\n1 2 0.9\n", {},
                "deck fort.10 ends after 4 records; it needs 4100 (4 + N), next would be record 5 (grid point 1)"},
        Refusal{"short deck", deck_text(DeckHeader{}, flat, 100), {},
                "deck fort.10 ends after 104 records; it needs 4100 (4 + N), next would be record 105 (grid point 101)"},
        Refusal{"deck ending inside a record", deck_text(DeckHeader{}, flat, 2) + "1 2 3\n", {},
                "deck fort.10, record 7 (grid point 3), line 7: end of file after 3 of 5 values (the record starts on "
                "line 7)"},
        Refusal{"real grid exponent", "0 11.0\n", {}, "deck fort.10, record 1 (u, m), line 1: '11.0' is not an integer"}),
    testing::NameFromWhat{});

// A time step exactly at the limit runs, with and without the stream.
TEST(Init, TimeStepAtTheLimitPasses) {
  // TREF set exactly to the limit with NDIV = 1 makes DT equal the limit. Acceptance shows that
  // only a step strictly above the limit is refused.
  for (const Forcing& F : {no_stream(), Forcing{}}) {
    Loaded run(4096);
    DeckHeader h;
    h.ndiv = 1;
    h.tref = time_step_limit(4096, F.USTRM);
    ASSERT_NO_THROW(load(run, deck_text(h, flat), F));
    EXPECT_EQ(run.P.DT, h.tref);
  }
}

// The source may sit anywhere but on the still interface; a zero-thickness layer and equal
// densities are accepted as read.
TEST(Init, LimitsOfTheAcceptedValues) {
  // Zero upper thickness and zero density ratio pass. Then a source one ulp shallower than the
  // interface depth 0.5 passes as well, so only exact equality is refused.
  DeckHeader h;
  h.hupper = 0.0;
  h.rhor = 0.0;
  Loaded run(4096);
  EXPECT_NO_THROW(load(run, deck_text(h, flat)));
  h.hupper = 0.5;
  Loaded near(4096);
  EXPECT_NO_THROW(load(near, deck_text(h, flat), source_at(std::nextafter(-0.5, 0.0))));
}

}  // namespace
}  // namespace twolayer
