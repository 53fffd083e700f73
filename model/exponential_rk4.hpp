#pragma once
// Exponential time differencing of fourth order (Cox and Matthews; the coefficients as Kassam and
// Trefethen write them): the linear two-layer operator L, stream included, is integrated exactly
// mode by mode (model/linear_propagators.hpp) and everything else, N(y, t) = f(y, t) - L y (the
// nonlinear terms of orders 2 and above, the forcing, the mean mode), through four stages:
//   a = E2 y + Q N(y, t)            b = E2 y + Q N(a, t + h/2)
//   c = E2 a + Q (2 N(b, t + h/2) - N(y, t))
//   y <- E y + F1 N(y, t) + 2 F2 (N(a, t + h/2) + N(b, t + h/2)) + F3 N(c, t + h).
// Linear waves of any frequency are then exact, so the step is set by the physics of interest
// rather than by the fastest wave of the grid.
//
// The state is kept exactly Hermitian: the modes k >= 0 are advanced and the negative ones set to
// their conjugates, so that no anti-Hermitian part (which the rates ignore) can grow from rounding.
// Every stage state has the means of the potentials and the truncated band cleared, as the
// classical scheme's conditioning does. The window acts once per step, before it, with its factors
// raised to the power h/h_ref, h_ref the classical scheme's stability limit of the grid: its
// absorption per unit time is then the one the classical scheme has at that step, whatever h is.
// The model's rate filter, a damping of every field, is in the exact linear part (its term of the
// rates cancels in N); a per-step filter (smooth, sharp) acts at the end of every step, as with the
// classical scheme.

#include <vector>

#include "model/linear_propagators.hpp"
#include "model/stepper.hpp"

namespace twolayer {

class ExponentialRK4 final : public Stepper {
 public:
  // For the run of `model` with the stream `stream` (the speed of the forcing's uniform stream); the
  // stream and the model's interfacial tension are taken into the exact linear part.
  ExponentialRK4(const TwoLayerModel& model, double stream, Clock start = {});

  void step(TwoLayerModel& model, State& y) override;
  const Clock& clock() const override { return clock_; }
  const State& start_of_step() const override { return start_; }

  // 2 sqrt(2)/(kmax u) at order >= 2: the flow's Doppler shift of the carried waves is the one
  // frequency the stages integrate explicitly (the stream's is in the exact part); none at order 1.
  static StepLimit limit_for(const StepFigures& figures);
  StepLimit limit(const StepFigures& figures) const override { return limit_for(figures); }
  // Forms the propagators and the window's powers for h, in place, when h differs from the step
  // they hold by more than rounding.
  void resize(double h) override;
  // A run that adapts keeps its step within this relative change: forming the propagators anew
  // costs about as much as a few steps.
  double resize_tolerance() const override { return kResizeTolerance; }
  static constexpr double kResizeTolerance = 0.1;

  // The window factors it applies once per step.
  const std::vector<double>& window() const { return window_; }

 private:
  // out = E2 from + Q (w1 n1 + w2 n2) on the modes k >= 0, then made Hermitian: a half-step stage.
  void half_step(const Params& P, const State& from, const State& n1, double w1, const State& n2, double w2,
                 State& out) const;
  // N(y, t) into n: the model's rates less the linear part.
  void nonlinear_part(TwoLayerModel& model, const State& y, double t, State& n);

  // The window's factors raised to the power h/h_ref.
  void raise_window(double h);

  LinearPropagators propagators_;
  std::vector<double> classic_window_;  // the classic window's factors (empty: none)
  double window_reference_ = 0.0;       // h_ref: the classical limit of the grid
  std::vector<double> window_;
  State start_, a_, b_, c_, Nu_, Na_, Nb_, Nc_;
  Clock clock_;
};

}  // namespace twolayer
