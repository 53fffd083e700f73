// The exponential scheme: its linear operator is the model's own at order 1, it advances linear
// waves exactly at steps far beyond the classical limit, and it converges at fourth order on
// nonlinear waves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "model/exponential_rk4.hpp"
#include "model/runge_kutta.hpp"
#include "model/time_step_limit.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using cplxl = std::complex<long double>;

std::string scientific(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

// The stream alone: the source silent, and deep enough that no trough reaches its singular point.
Forcing stream_only(double U) {
  Forcing F;
  F.USTRM = U;
  F.QSRC = 0.0;
  F.YSRC = -0.5;
  return F;
}

State random_state(const Params& P, unsigned seed, double amplitude) {
  std::mt19937 rng(seed);
  State y(static_cast<std::size_t>(P.points()));
  for (auto* field : y.fields()) *field = testing::random_real_spectrum(P, rng, amplitude);
  y.POTFS[0] = y.PSI[0] = 0.0;
  return y;
}

// exp(t L) of one mode's 4x4 matrix by scaling and squaring of its Taylor series, in extended
// precision: a route to the exact solution independent of the scheme's closed forms.
std::vector<cplxl> matrix_exponential(const ModeMatrix& L, double t) {
  long double norm = 0;
  for (const cplx& v : L) norm += std::abs(v);
  int squarings = 0;
  while (norm * std::abs(t) / std::ldexp(1.0L, squarings) > 0.25L) ++squarings;
  const long double scale = t / std::ldexp(1.0L, squarings);
  std::vector<cplxl> X(16), term(16), result(16);
  for (int e = 0; e < 16; ++e) X[e] = cplxl(L[e].real(), L[e].imag()) * scale;
  for (int e = 0; e < 16; ++e) result[e] = term[e] = (e % 5 == 0) ? 1.0L : 0.0L;
  for (int n = 1; n <= 30; ++n) {
    std::vector<cplxl> next(16);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int m = 0; m < 4; ++m) next[4 * r + c] += term[4 * r + m] * X[4 * m + c] / static_cast<long double>(n);
    term = next;
    for (int e = 0; e < 16; ++e) result[e] += term[e];
  }
  for (int s = 0; s < squarings; ++s) {
    std::vector<cplxl> square(16);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int m = 0; m < 4; ++m) square[4 * r + c] += result[4 * r + m] * result[4 * m + c];
    result = square;
  }
  return result;
}

TEST(ExponentialRK4, LinearOperatorIsTheModelsOrderOneRates) {
  for (double U : {0.0, 0.035, -0.2}) {
    const Params P = [&] {
      Params p = grid_params(4, 1, 0.6, 1.4, 0.8);
      p.DT = 0.05;
      return p;
    }();
    const std::vector<double> flat(32);
    TwoLayerModel model(P, stream_only(U), false, flat);
    const State y = random_state(P, 3, 0.01);
    const State& rates = model.evaluate_rates(y, 0.0);
    const LinearPropagators pr(P, U, P.DT);
    for (int i = 1; i <= last_positive(P); ++i) {
      const cplx v[4] = {y.ETA[i], y.POTFS[i], y.ZETA[i], y.PSI[i]};
      cplx Lv[4];
      apply(pr.L[static_cast<std::size_t>(i)], v, Lv);
      const cplx r[4] = {rates.ETA[i], rates.POTFS[i], rates.ZETA[i], rates.PSI[i]};
      // Rounding of a 32-point transform of rates of order k |y| <= 0.2.
      for (int f = 0; f < 4; ++f) EXPECT_LT(std::abs(Lv[f] - r[f]), 1e-15 * 32) << "U = " << U << " k = " << i << " field " << f;
    }
  }
}

// Order 1, window and source off: the scheme advances any band-limited state by the exact
// exponential, at 10 and 100 times the classical step limit.
TEST(ExponentialRK4, LinearWavesAreExactAtStepsFarBeyondTheClassicalLimit) {
  for (double factor : {10.0, 100.0}) {
    Params P = grid_params(5, 1, 1.0, 2.0, 0.9);  // N = 64, kept |k| <= 16
    const double U = 0.035;
    P.DT = factor * time_step_limit(P.points(), U);
    const std::vector<double> flat(64);
    TwoLayerModel model(P, stream_only(U), false, flat);
    State y = random_state(P, 7, 0.01);
    const State y0 = y;
    ExponentialRK4 stepper(model, U);
    const int steps = 20;
    for (int s = 0; s < steps; ++s) stepper.step(model, y);

    const LinearPropagators pr(P, U, P.DT);
    double worst = 0.0, size = 0.0;
    for (int i = 1; i <= last_positive(P); ++i) {
      const auto E = matrix_exponential(pr.L[static_cast<std::size_t>(i)], steps * P.DT);
      const cplx v0[4] = {y0.ETA[i], y0.POTFS[i], y0.ZETA[i], y0.PSI[i]};
      const cplx v[4] = {y.ETA[i], y.POTFS[i], y.ZETA[i], y.PSI[i]};
      for (int f = 0; f < 4; ++f) {
        cplxl exact = 0;
        for (int g = 0; g < 4; ++g) exact += E[4 * f + g] * cplxl(v0[g].real(), v0[g].imag());
        worst = std::max(worst, static_cast<double>(std::abs(cplxl(v[f].real(), v[f].imag()) - exact)));
        size = std::max(size, std::abs(v[f]));
      }
    }
    // What is left is rounding: each step takes the rates (of size kmax |y|, rounded at a few ulps
    // by the transforms), less L y, through coefficients of size DT; over the run that is about
    // eps kmax T |y|, T = steps DT.
    const double rounding = 8 * 2.2e-16 * P.kmax() * steps * P.DT;
    EXPECT_LT(worst, rounding * size) << "DT = " << factor << " times the limit";
    RecordProperty("relative_error_x" + std::to_string(static_cast<int>(factor)), scientific(worst / size));
  }
}

// A nonlinear run (order 2, the stream on): the error at a fixed time falls about 16 times per
// halving of the step, against a run at an eighth of the smallest step.
TEST(ExponentialRK4, ConvergesAtFourthOrderOnNonlinearWaves) {
  const double U = 0.035, T = 2.0;
  auto run = [&](int steps) {
    Params P = grid_params(4, 2, 1.0, 2.0, 0.8);  // N = 32
    P.DT = T / steps;
    const std::vector<double> flat(32);
    TwoLayerModel model(P, stream_only(U), false, flat);
    State y = random_state(P, 11, 0.02);
    ExponentialRK4 stepper(model, U);
    for (int s = 0; s < steps; ++s) stepper.step(model, y);
    return y;
  };
  const State reference = run(256);
  std::vector<double> errors;
  for (int steps : {4, 8, 16}) {
    const State y = run(steps);
    double e = 0.0;
    for (std::size_t f = 0; f < 4; ++f)
      for (std::size_t i = 0; i < 32; ++i) e = std::max(e, std::abs((*y.fields()[f])[i] - (*reference.fields()[f])[i]));
    errors.push_back(e);
    RecordProperty("error_" + std::to_string(steps) + "_steps", scientific(e));
  }
  for (std::size_t j = 0; j + 1 < errors.size(); ++j) {
    const double ratio = errors[j] / errors[j + 1];
    EXPECT_GT(ratio, 11.0) << j;
    EXPECT_LT(ratio, 22.0) << j;
  }
}

// A run whose step adapts resizes the stepper in place: made for one step and resized to another
// (its propagators and the classic window's powers formed anew), it advances the state bit for bit
// as a stepper made for that step; resized back, as one made for the first.
TEST(ExponentialRK4, ResizedStepperEqualsOneMadeForTheStep) {
  const double U = 0.035;
  Params P = grid_params(4, 2, 1.0, 2.0, 0.8);  // N = 32
  const std::vector<double> flat(32);
  const double first = 0.3, second = 0.1;
  auto run = [&](double made_for, std::vector<double> steps) {
    Params Q = P;
    Q.DT = made_for;
    TwoLayerModel model(Q, stream_only(U), true, flat);
    State y = random_state(Q, 5, 0.02);
    ExponentialRK4 stepper(model, U);
    for (double h : steps) {
      stepper.resize(h);
      stepper.step(model, y);
    }
    return y;
  };
  const State resized = run(first, {first, second, second});
  const State made = run(second, {first, second, second});  // the first step resized from its own
  const State fixed = run(first, {first});
  const State back = run(second, {first});
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(*resized.fields()[f], *made.fields()[f]) << f;
    EXPECT_EQ(*fixed.fields()[f], *back.fields()[f]) << f;
  }
}

// The rate filter is in the exact linear part: at order 1, at 10 times the classical limit, the
// scheme advances every mode by exp(t L) of the undamped operator times exp(-nu t), its damping
// (which commutes with L, being the same on the four fields).
TEST(ExponentialRK4, RateFilterIsExactInTheLinearPart) {
  Params P = grid_params(5, 1, 1.0, 2.0, 0.9);  // N = 64, kept |k| <= 16
  const double U = 0.035;
  P.DT = 10.0 * time_step_limit(P.points(), U);
  const std::vector<double> flat(64);
  TwoLayerModel model(P, stream_only(U), false, flat, {FilterShape::rate, 12.0});
  State y = random_state(P, 7, 0.01);
  const State y0 = y;
  ExponentialRK4 stepper(model, U);
  const int steps = 20;
  for (int s = 0; s < steps; ++s) stepper.step(model, y);

  const LinearPropagators undamped(P, U, P.DT);
  const double t = steps * P.DT;
  double worst = 0.0, size = 0.0, damped_most = 1.0;
  for (int i = 1; i <= last_positive(P); ++i) {
    const auto E = matrix_exponential(undamped.L[static_cast<std::size_t>(i)], t);
    const long double decay = std::exp(-static_cast<long double>(model.spectral_filter().rate(i)) * t);
    damped_most = std::min(damped_most, static_cast<double>(decay));
    const cplx v0[4] = {y0.ETA[i], y0.POTFS[i], y0.ZETA[i], y0.PSI[i]};
    const cplx v[4] = {y.ETA[i], y.POTFS[i], y.ZETA[i], y.PSI[i]};
    for (int f = 0; f < 4; ++f) {
      cplxl exact = 0;
      for (int g = 0; g < 4; ++g) exact += E[4 * f + g] * cplxl(v0[g].real(), v0[g].imag());
      exact *= decay;
      worst = std::max(worst, static_cast<double>(std::abs(cplxl(v[f].real(), v[f].imag()) - exact)));
      size = std::max(size, std::abs(v0[f]));
    }
  }
  EXPECT_LT(damped_most, 1e-3);  // the filter acts: the top of the band nearly gone
  // Rounding, as for the undamped waves above.
  EXPECT_LT(worst, 8 * 2.2e-16 * P.kmax() * t * size);
}

// Both schemes converge at fourth order with the rate filter acting (a cut of 6 on a band of 8, so
// that most of the random state's modes are damped), the error of a nonlinear run at a fixed time
// falling about 16 times per halving against a run at an eighth of the smallest step.
TEST(RateFilter, BothSchemesConvergeAtFourthOrderWithIt) {
  const double U = 0.035, T = 2.0;
  for (const bool exponential : {false, true}) {
    auto run = [&](int steps) {
      Params P = grid_params(4, 2, 1.0, 2.0, 0.8);  // N = 32
      P.DT = T / steps;
      const std::vector<double> flat(32);
      TwoLayerModel model(P, stream_only(U), false, flat, {FilterShape::rate, 6.0});
      State y = random_state(P, 11, 0.02);
      std::unique_ptr<Stepper> stepper;
      if (exponential)
        stepper = std::make_unique<ExponentialRK4>(model, U);
      else
        stepper = std::make_unique<RungeKutta4>(P);
      for (int s = 0; s < steps; ++s) stepper->step(model, y);
      // The potentials' means, which carry no physics and which rk4 leaves at a step's increment,
      // cleared as the next step's conditioning would.
      model.condition(y, false);
      return y;
    };
    const State reference = run(512);
    std::vector<double> errors;
    for (int steps : {8, 16, 32}) {
      const State y = run(steps);
      double e = 0.0;
      for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t i = 0; i < 32; ++i) e = std::max(e, std::abs((*y.fields()[f])[i] - (*reference.fields()[f])[i]));
      errors.push_back(e);
    }
    for (std::size_t j = 0; j + 1 < errors.size(); ++j) {
      const double ratio = errors[j] / errors[j + 1];
      EXPECT_GT(ratio, 12.0) << (exponential ? "etdrk4 " : "rk4 ") << j;
      EXPECT_LT(ratio, 22.0) << (exponential ? "etdrk4 " : "rk4 ") << j;
    }
  }
}

}  // namespace
}  // namespace twolayer
