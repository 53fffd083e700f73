#include "model/runge_kutta.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Stepper {
  Params P = grid_params(3, 1, 1.0, 1.0, 0.5);
  RungeKuttaStages stages{16};
  std::array<std::vector<cplx>, 4> y;  // ETA, POTFS, ZETA, PSI
  std::array<std::vector<cplx>, 4> d;  // their time derivatives
  Stepper() {
    P.DT = 0.3;
    for (auto& a : y) a.assign(16, cplx{});
    for (auto& a : d) a.assign(16, cplx{});
  }
  void suma(int s) {
    State state;
    state.ETA = y[0];
    state.POTFS = y[1];
    state.ZETA = y[2];
    state.PSI = y[3];
    SUMA(P, s, stages, state);
    y = {state.ETA, state.POTFS, state.ZETA, state.PSI};
  }
  void upfr(int s) {
    State rates;
    rates.ETA = d[0];
    rates.POTFS = d[1];
    rates.ZETA = d[2];
    rates.PSI = d[3];
    UPFR(P, P.DT, s, rates, stages);
  }

  // One classical step of dy/dt = f(y) with the driver's call order.
  template <class F>
  void step(F&& rates) {
    for (int s = 1; s <= 4; ++s) {
      suma(s);
      rates();
      upfr(s);
    }
    suma(5);
  }
};

// f = lambda y (a different lambda per field, none of them small): one step multiplies every kept
// coefficient by the RK4 stability polynomial 1 + z + z^2/2 + z^3/6 + z^4/24, z = lambda DT.
TEST(RungeKutta, LinearRatesGiveTheStabilityPolynomial) {
  Stepper st;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (auto& a : st.y) for_each_kept(st.P, [&](int i) { a[i] = cplx(u(rng), u(rng)); });
  const auto start = st.y;
  const std::array<cplx, 4> lambda{cplx(-1.0, 0.0), cplx(0.0, 2.5), cplx(-0.4, -3.0), cplx(1.5, 0.5)};
  st.step([&] {
    for (std::size_t f = 0; f < 4; ++f)
      for (int i = 0; i < 16; ++i) st.d[f][i] = lambda[f] * st.y[f][i];
  });
  for (std::size_t f = 0; f < 4; ++f) {
    const cplx z = lambda[f] * st.P.DT;
    const cplx gain = 1.0 + z + z * z / 2.0 + z * z * z / 6.0 + z * z * z * z / 24.0;
    for_each_kept(st.P, [&](int i) {
      EXPECT_NEAR(std::abs(st.y[f][i] - gain * start[f][i]), 0.0, 8 * kEps * std::abs(start[f][i]))
          << "field " << f << " index " << i;
    });
  }
}

// Rates that depend on the stage time only (dy/dt = t^3, stages at 0, DT/2, DT/2, DT) are
// integrated exactly: y(DT) - y(0) = DT^4/4. The time of each stage is what SUMA's stage state
// stands for, so this also pins which stage gets which weight.
TEST(RungeKutta, IntegratesACubicInTimeExactly) {
  Stepper st;
  const double DT = st.P.DT;
  const std::array<double, 4> stage_time{0.0, DT / 2, DT / 2, DT};
  int stage = 0;
  st.step([&] {
    const double t = stage_time[static_cast<std::size_t>(stage++)];
    for (auto& a : st.d) std::fill(a.begin(), a.end(), cplx(t * t * t, -t * t * t));
  });
  for (const auto& a : st.y)
    for_each_kept(st.P, [&](int i) { EXPECT_NEAR(std::abs(a[i] - cplx(1, -1) * (DT * DT * DT * DT / 4)), 0.0, 4 * kEps * DT * DT * DT * DT); });
}

// SUMA neither reads nor writes the truncated band: a value placed in the band of a field between
// SUMA(1) and SUMA(5) survives, and a NaN in the band of the stage arrays (which UPFR writes like
// every other index) reaches no kept coefficient.
TEST(RungeKutta, TruncatedBandIsLeftAlone) {
  Stepper st;
  for (auto& a : st.y) std::fill(a.begin(), a.end(), cplx(1.0, 0.0));
  for (auto& a : st.y) clear_band(st.P, std::span<cplx>(a));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int b = band_begin(st.P);
  for (int s = 1; s <= 4; ++s) {
    st.suma(s);
    if (s == 1) st.y[0][b] = cplx(7.0, -7.0);
    for (auto& a : st.d) std::fill(a.begin(), a.end(), cplx(2.0, 0.0));
    for (auto& a : st.d) a[b + 1] = cplx(nan, nan);
    st.upfr(s);
    EXPECT_EQ(st.stages.increments[s - 1].ETA[b], cplx(0.6, 0.0));  // DT * 2 in the band too
    EXPECT_TRUE(std::isnan(st.stages.increments[s - 1].PSI[b + 1].real()));
  }
  st.suma(5);
  EXPECT_EQ(st.y[0][b], cplx(7.0, -7.0));
  for (const auto& a : st.y) {
    EXPECT_EQ(a[b + 1], cplx{});
    for_each_kept(st.P, [&](int i) { EXPECT_NEAR(std::abs(a[i] - cplx(1.6, 0.0)), 0.0, 4 * kEps); });
  }
}

}  // namespace
}  // namespace twolayer
