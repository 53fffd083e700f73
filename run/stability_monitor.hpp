#pragma once
// The stability monitor of a run (docs/nonlinear.md): a stop check that watches, after every step,
//   - the share of each field's power in four bands of the carried wavenumbers (fractions 0-0.5,
//     0.5-0.7, 0.7-0.9 and 0.9-1 of the highest carried wavenumber), remembering which short band
//     grew first (by a factor 1e6 over its least share since step 1); when
//     the state stops being finite, the stop message names that field and band, the likely cause
//     and what to change;
//   - at order >= 2, the largest horizontal surface velocity u against the stepper's limit for it
//     (model/time_step_limit.hpp), warning once when the run crosses it; and the
//     growth of the interface's short waves (0.7 to 1 of kmax), warning once with the velocity jump
//     dU across the interface and the Kelvin-Helmholtz wavenumber k_KH = (1 - r^2)/(r dU^2) when
//     that lies inside the carried band and a filter cut or a tension would change it.
//   A stop after the time-step warning names the time step as the likely cause unless something
//   else gave way first.
//   - the convergence of the expansion: the size of each order's contribution to the layers'
//     potentials (the norm of its modal coefficients, from the step's last evaluation). An
//     expansion about the still levels converges while these fall; once the highest order's
//     contribution is as large as the first's, both in these norms and in the flow each order
//     carries at the still levels (what the bottom's reach judges before the run, so that the two
//     agree on a bottom's series), it diverges: the monitor warns once, and a stop that follows
//     names the divergence, the figures and a lower order where they still fell.
// It warns rather than stops: the filter damps the band the limits concern, u and dU are maxima
// over a local packet, and runs a little past the limit were measured to complete; a run that
// does blow up stops at the non-finite state with the diagnosis. Per step it costs one pass over
// the spectra and, at order >= 2, one paired transform; it allocates nothing until it speaks.

#include <array>
#include <cstdio>
#include <string>

#include "io/run_settings.hpp"
#include "model/flow_speeds.hpp"
#include "model/stepper.hpp"
#include "model/two_layer_model.hpp"
#include "run/writers.hpp"

namespace twolayer {

// At order 1 the expansion stops at the still levels, so an uneven bottom has no effect: warns
// (to `warnings`) when the bottom is not flat and the order is 1.
void warn_if_bottom_is_ignored(const TwoLayerModel& model, std::FILE* warnings);

class StabilityMonitor final : public StopCheck {
 public:
  // model: the run's model (its filter, tables and the boundary values of its last evaluation);
  // stepper: the run's scheme, asked for its time-step limit; stream: the uniform stream U;
  // warnings: where the warnings go.
  StabilityMonitor(TwoLayerModel& model, const Stepper& stepper, double stream, std::FILE* warnings);

  // Throws RunError when the state is no longer finite (FiniteStateCheck's message, then the
  // diagnosis on a second line); warns at the limits.
  void check(const StepView& step) const override;

  static constexpr int kBands = 4;
  // The norm of each order's contribution, index J = 1 .. order (index 0 unused).
  using OrderNorms = std::array<double, kMaxOrder + 1>;

 private:
  using BandPowers = std::array<std::array<double, kBands>, 4>;  // [field][band]
  BandPowers band_powers(const State& y) const;
  void follow_growth(const BandPowers& now, int step) const;
  void watch_flow(const StepView& step) const;
  void warn_interface(const StepView& step) const;
  std::string diagnosis(const StepView& step) const;
  OrderNorms order_norms() const;
  // Each order's contribution to the vertical velocities at the still levels (of the upper layer at
  // the surface, k (CUA tanh(k h1) + CUB/cosh(k h1)); of the lower layer at the interface,
  // k (CLA tanh(k h2) + CLB/cosh(k h2))): the flow the bottom's reach measures before the run.
  OrderNorms flow_norms() const;
  void follow_expansion(const StepView& step) const;
  // The figures of the diverged expansion and a remedy that can be met.
  std::string divergence_text() const;

  // The stepper's limit with the surface velocity u.
  StepLimit limit_at(double u) const;

  TwoLayerModel& model_;
  const Stepper& stepper_;
  double stream_;
  std::FILE* warnings_;
  double kmax_;  // the highest carried wavenumber

  // The monitor's memory of the run (the loop sees the check as const; this is its own record).
  mutable bool started_ = false;
  mutable BandPowers least_share_{};  // least share of each band in its field's power since step 1
  mutable std::array<std::array<int, kBands>, 4> grew_at_{};  // first step past the growth mark, 0: not yet
  mutable FlowSpeeds speeds_{};       // after the last step (order >= 2)
  mutable FlowSpeeds calm_speeds_{};  // after the last step before a short band grew
  mutable bool warned_time_step_ = false, warned_interface_ = false;
  // The step after which DT was first above the limit (0: never), with that limit and the flow u.
  mutable int time_step_warned_at_ = 0;
  mutable double warned_limit_ = 0.0, warned_speed_ = 0.0;
  mutable int diverged_at_ = 0;    // the first step whose expansion diverged, 0: none
  mutable OrderNorms diverged_{};  // the contributions at that step
  // The highest order's contribution over the first's: its least (and when) and its last.
  mutable double least_highest_share_ = 0.0, highest_share_ = 0.0;
  mutable int least_share_step_ = 0, highest_share_step_ = 0;
};

}  // namespace twolayer
