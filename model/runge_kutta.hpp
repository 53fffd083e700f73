#pragma once
// The classical fourth-order Runge-Kutta scheme on the state (ETA, POTFS, ZETA, PSI).
// Per step: SUMA(1) saves the state y; at each stage s the rates f are evaluated and UPFR(s)
// stores k_s = DT f; SUMA(2..4) form the next stage state y + k1/2, y + k2/2, y + k3; and
// SUMA(5) forms y + (k1 + 2 k2 + 2 k3 + k4)/6.

#include <array>

#include "evolution/state.hpp"
#include "model/stepper.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The stage storage of one step: the state it started from and the four increments.
struct RungeKuttaStages {
  explicit RungeKuttaStages(std::size_t points);
  State base;
  std::array<State, 4> increments;
};

// Stage ISTAGE = 1..5 on the kept coefficients only: the truncated band of y is neither read nor
// written.
void SUMA(const Params& P, int ISTAGE, RungeKuttaStages& stages, State& y);

// Stores DT times the rates as the increment of stage ISTAGE = 1..4, at every index of the grid
// (the truncated band included); DT is the step's length.
void UPFR(const Params& P, double DT, int ISTAGE, const State& rates, RungeKuttaStages& stages);

// The stepper: it owns the stage storage and advances the clock. A step of the model is four
// stages, each conditioning the state (the window at the first stage only: at stages 2 to 4 SUMA
// rewrites every kept coefficient, so the conditioning's only lasting effect there is the cleared
// band), advancing the time by DT/2 before stages 2 and 4 (by addition, as the stage times of the
// forcing need), forming the stage state, evaluating the rates and storing the increment; then
// the new state, low-pass filtered when the model has a filter.
class RungeKutta4 final : public Stepper {
 public:
  RungeKutta4(const Params& P, Clock start = {});

  void step(TwoLayerModel& model, State& y) override;

  const Clock& clock() const override { return clock_; }
  // The state the last step started from, as conditioned at its first stage (kept band; the
  // truncated band holds zeros): what the coefficient record of that step shows.
  const State& start_of_step() const override { return stages_.base; }

  // 2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u)); at order 1 the classic one, kmax = N/4 and u = 0.
  static StepLimit limit_for(const StepFigures& figures);
  StepLimit limit(const StepFigures& figures) const override { return limit_for(figures); }
  void resize(double h) override { h_ = h; }
  double resize_tolerance() const override { return 0.0; }

 private:
  RungeKuttaStages stages_;
  Clock clock_;
};

}  // namespace twolayer
