// Probes (--probe): the elevations at any x, from the state's Fourier series.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "run/probe_records.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::lines_of;
using testing::reals_of;
using testing::slurp;

// A field of a few kept modes is summed exactly at any x, between grid points too.
TEST(ProbeValue, SumsTheKeptModesAtAnyX) {
  const Params P = grid_params(5, 1, 1.0, 2.0, 0.9);  // 64 points, kept |k| <= 16
  const struct {
    int k;
    double a, phase;
  } modes[] = {{0, 0.3, 0.0}, {1, 0.01, 0.4}, {7, -0.002, 2.0}, {16, 0.0005, -1.0}};
  std::vector<cplx> X(static_cast<std::size_t>(P.points()));
  for (const auto& m : modes) {
    // a cos(k x + phase) = a/2 e^{i phase} e^{ikx} + conjugate
    const cplx half = 0.5 * m.a * std::polar(1.0, m.phase);
    if (m.k == 0) {
      X[0] += m.a * std::cos(m.phase);
    } else {
      X[static_cast<std::size_t>(m.k)] += half;
      X[static_cast<std::size_t>(P.points() - m.k)] += std::conj(half);
    }
  }
  for (double x : {0.0, 0.123, 1.0, 3.3, 2.0 * std::numbers::pi - 1e-3, 9.0, -2.5}) {
    double expected = 0.0;
    for (const auto& m : modes) expected += m.a * std::cos(m.k * x + m.phase);
    EXPECT_NEAR(probe_value(P, X, probe_phases(P, x)), expected, 1e-15) << "x = " << x;
  }
}

// A free surface wave of wavenumber 2 on deep water (RHOR = 1: the two layers are one fluid of
// depth H = 10) travels as eta = a cos(k x - omega t), zeta = a s cos(k x - omega t) with
// omega^2 = k tanh(kH) and s = sinh(k h2)/sinh(kH), at order 1 without window or forcing. The
// probes between the grid points follow it to the phase error of Runge-Kutta, about
// (omega DT)^4/120 omega t = 3e-7 rad at t = 1 (a relative error of 1e-6 of the amplitude
// bounds it).
TEST(ProbeRecords, FollowATravellingMode) {
  const std::string& exe = testing::twolayer_executable();
  if (exe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  const double a = 1e-3, k = 2.0, h1 = 1.0, h2 = 9.0, H = h1 + h2;
  const double omega = std::sqrt(k * std::tanh(k * H));
  const double s = std::sinh(k * h2) / std::sinh(k * H);
  const double phi = a * omega / k / std::tanh(k * H);  // surface potential amplitude (sin)
  testing::DeckHeader h;
  h.m = 5;
  h.ndiv = 20;
  h.tref = 1.0;  // DT = 0.05
  h.nstep = 20;
  h.hupper = h1;
  h.hlower = h2;
  h.rhor = 1.0;
  testing::RunDir dir;
  dir.write("fort.10", testing::deck_text(h, [&](double x) {
    return std::array<double, 5>{a * std::cos(k * x), phi * std::sin(k * x), a * s * std::cos(k * x), 0.0, 0.0};
  }));
  const std::vector<double> xs = {0.1, 1.234, 3.0, 5.9};
  const testing::Outcome o =
      dir.run("--points 64 --window off --stream 0 --source-strength 0 --probe 0.1,1.234,3.0,5.9");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto lines = lines_of(slurp(dir / "fort.17"));
  ASSERT_EQ(lines.size(), 1u + h.nstep);
  EXPECT_EQ(reals_of(lines[0]), xs);
  for (int step = 1; step <= h.nstep; ++step) {
    const std::vector<double> r = reals_of(lines[static_cast<std::size_t>(step)]);
    ASSERT_EQ(r.size(), 2 + 2 * xs.size());
    EXPECT_EQ(r[0], step);
    const double t = r[1];
    EXPECT_NEAR(t, 0.05 * step, 1e-12);
    for (std::size_t p = 0; p < xs.size(); ++p) {
      const double wave = std::cos(k * xs[p] - omega * t);
      EXPECT_NEAR(r[2 + 2 * p], a * wave, 1e-6 * a) << "step " << step << ", x = " << xs[p];
      EXPECT_NEAR(r[3 + 2 * p], a * s * wave, 1e-6 * a) << "step " << step << ", x = " << xs[p];
    }
  }
}

// A run of no step still makes its unit 17 afresh (the header alone): an earlier run's probes
// do not survive beside its records.
TEST(ProbeRecords, RunOfNoStepReplacesEarlierProbes) {
  if (testing::twolayer_executable().empty()) GTEST_SKIP() << "built without the twolayer executable";
  testing::DeckHeader h;
  h.m = 3;
  testing::RunDir dir;
  dir.write("fort.10", testing::deck_text(h, testing::two_waves));
  dir.write("fort.17", "0.5\n1 0.1 0.2 0.3\n");
  const testing::Outcome o = dir.run("--points 16 --steps 0 --probe 1.5,2");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(slurp(dir / "fort.17"), "1.5 2\n");
}

}  // namespace
}  // namespace twolayer
