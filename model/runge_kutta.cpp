/*
 * Advances the four fields one classical fourth-order Runge-Kutta step, with every stage sharing
 * the saved base and the four increments in RungeKuttaStages. For each stage, RungeKutta4::step
 * conditions y, forms the stage state with SUMA, then has UPFR store DT times the model's rates as
 * that stage's increment. SUMA(5) then combines the base with all four increments. Stage 1 must
 * come first, since only it writes base.
 */
#include "model/runge_kutta.hpp"

#include <cassert>
#include <cmath>

#include "spectral/indexing.hpp"

namespace twolayer {

RungeKuttaStages::RungeKuttaStages(std::size_t points)
    : base(points), increments{State(points), State(points), State(points), State(points)} {}

void SUMA(const Params& P, int ISTAGE, RungeKuttaStages& stages, State& y) {
  assert(ISTAGE >= 1 && ISTAGE <= 5);
  const auto fields = y.fields();
  const auto bases = stages.base.fields();
  for (std::size_t b = 0; b < fields.size(); ++b) {
    std::vector<cplx>& X = *fields[b];
    std::vector<cplx>& base = *bases[b];
    switch (ISTAGE) {
      case 1:
        for_each_kept(P, [&](int i) { base[i] = X[i]; });
        break;
      case 2:
      case 3:
      case 4: {
        // Stages 2 and 3 add half of the previous increment, stage 4 the whole of k3: at ISTAGE 3,
        // c is 0.5 and increments[1] is k2.
        const double c = ISTAGE == 4 ? 1.0 : 0.5;
        const std::vector<cplx>& k = *stages.increments[ISTAGE - 2].fields()[b];
        for_each_kept(P, [&](int i) { X[i] = c * k[i] + base[i]; });
        break;
      }
      default: {
        const auto& k = stages.increments;
        const std::vector<cplx>&k1 = *k[0].fields()[b], &k2 = *k[1].fields()[b], &k3 = *k[2].fields()[b],
                                &k4 = *k[3].fields()[b];
        // The weights 1, 2, 2, 1 over 6 sum to one, so four equal increments k give base + k.
        for_each_kept(P, [&](int i) { X[i] = ((k2[i] + k3[i]) * 2.0 + k1[i] + k4[i]) / 6.0 + base[i]; });
        break;
      }
    }
  }
}

void UPFR(const Params& P, double DT, int ISTAGE, const State& rates, RungeKuttaStages& stages) {
  assert(ISTAGE >= 1 && ISTAGE <= 4);
  State& k = stages.increments[ISTAGE - 1];
  const int n = P.points();
  for (int i = 0; i < n; ++i) {
    k.ETA[i] = DT * rates.ETA[i];
    k.POTFS[i] = DT * rates.POTFS[i];
    k.ZETA[i] = DT * rates.ZETA[i];
    k.PSI[i] = DT * rates.PSI[i];
  }
}

RungeKutta4::RungeKutta4(const Params& P, Clock start)
    : stages_(static_cast<std::size_t>(P.points())), clock_(start) {
  h_ = P.DT;
}

void RungeKutta4::step(TwoLayerModel& model, State& y) {
  const Params& P = model.params();
  const double DT = h_;
  // Cleared each step so that work_of_step holds only this step's quadrature.
  work_ = {};
  for (int ISTAGE = 1; ISTAGE <= 4; ++ISTAGE) {
    model.condition(y, ISTAGE == 1);
    // Two half-steps put the stages at t, t+DT/2, t+DT/2 and t+DT, so the clock leaves the loop at
    // t+DT.
    if (ISTAGE == 2 || ISTAGE == 4) clock_.time += DT * 0.5;
    SUMA(P, ISTAGE, stages_, y);
    UPFR(P, DT, ISTAGE, model.evaluate_rates(y, clock_.time), stages_);
    // The weights DT/6, DT/3, DT/3 and DT/6 sum to DT.
    add_work(model, DT * kStageWeights[ISTAGE - 1]);
  }
  SUMA(P, 5, stages_, y);
  model.filter(y);  // once per step; nothing when the run has no filter
  land(clock_);
  ++clock_.step;
}

StepLimit RungeKutta4::limit_for(const StepFigures& f) {
  // At order 1 the short waves ride on the stream alone and no filter is asked of the classic scheme:
  // the fastest wave is at the largest kept |k| of the grid (N/4 on a row).
  const bool classic = f.order < 2;
  // Without a kept_kmax, points/4 is used: a row of 256 points gives kmax 64.
  const double kmax = classic ? (f.kept_kmax > 0.0 ? f.kept_kmax : f.points / 4) : f.kmax;
  const double u = classic ? 0.0 : f.surface_speed;
  if (f.tension > 0.0) {
    const double w = fastest_frequency(kmax, f.tension, f.density_ratio);
    // With surface tension, the fastest frequency w takes the place of sqrt(kmax) in the bound.
    return {2.0 * std::sqrt(2.0) / (w + kmax * (std::abs(f.stream) + u)),
            "2 sqrt(2)/(w + kmax (|U| + u)), w = max(sqrt(kmax), sqrt(kmax (1 - r + T kmax^2)/(1 + r)))",
            kmax,
            f.stream,
            u,
            true,
            f.tension};
  }
  return {time_step_limit(f.points, f.stream, u, kmax), "2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u))", kmax, f.stream, u,
          true};
}

}  // namespace twolayer
