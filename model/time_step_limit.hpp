#pragma once
// The time-step limit of a run, decided in one place: each stepper states the largest DT its scheme
// holds for the figures of a run (grid, order, stream, the carried band, the surface flow), and the
// deck check, the run's check before step 1, the start line, the stability monitor and the deck
// tool all ask it, so that the limit printed is the limit enforced.
//
//   rk4     classical Runge-Kutta's stability radius along the imaginary axis, 2 sqrt(2), over the
//           fastest frequency the run carries: the deep-water wave of the highest carried
//           wavenumber kmax, sqrt(kmax), plus its Doppler shift kmax (|U| + u) by the uniform
//           stream U and by the horizontal velocity u of the flow at the surface:
//             DT <= 2 sqrt(2) / (sqrt(kmax) + kmax (|U| + u)).
//           At order 1 the classic limit: kmax = N/4 and u = 0 (the waves are advected by the stream
//           alone), known from the deck before the state is. At order >= 2 kmax is what the filter
//           carries (N/4 with the rate filter, which removes nothing outright) and u that of the
//           state. The rate filter's damping needs no term of its own: at most a fifth of each
//           wave's frequency, it keeps DT (-nu + i omega) inside the scheme's stability region
//           wherever DT omega is within 2 sqrt(2) (model/spectral_filter.hpp).
//   etdrk4  the linear waves and the stream are integrated exactly; what is explicit is the
//           Doppler shift of the carried waves by the surface flow (order >= 2):
//             DT <= 2 sqrt(2) / (kmax u),
//           none at order 1 or without flow (docs/time-stepping.md).

#include <span>
#include <string>
#include <string_view>

#include "evolution/state.hpp"
#include "model/spectral_filter.hpp"
#include "spectral/params.hpp"

namespace twolayer {

class TwoLayerModel;

// The classical Runge-Kutta bound above. points: the grid size N; kmax <= 0 means N/4.
double time_step_limit(int points, double stream, double surface_speed = 0.0, double kmax = 0.0);

enum class Scheme { rk4, etdrk4 };
// "rk4" or "etdrk4" (the run setting's text); anything else is rk4.
Scheme scheme_named(std::string_view name);

// What a scheme's limit depends on.
struct StepFigures {
  int points = 0;
  int order = 1;
  double stream = 0.0;         // U
  double kmax = 0.0;           // the highest wavenumber the run carries (the filter's, else N/4)
  double surface_speed = 0.0;  // u: the largest horizontal velocity on the surface (order >= 2)
};

// A scheme's answer: the largest DT it holds (infinity: none), the rule in words and the figures it
// used. A value without text of its own, so that the monitor asks it every step without allocating.
struct StepLimit {
  double dt = 0.0;
  const char* rule = "";  // "2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u))"
  double kmax = 0.0, stream = 0.0, surface_speed = 0.0;
  bool counts_stream = true;  // whether the rule has U in it

  bool bounded() const;
  // "kmax = 458.8, U = 0.035, u = 0.031"
  std::string figures() const;
  bool holds(double DT) const { return !(DT > dt); }
  // "DT = 0.06 > 2 sqrt(2)/(...) = 0.0545 with kmax = 458.8, U = 0.035, u = 0.031"
  std::string exceeded_by(double DT) const;
  // The limit for a start line: "0.0545" or "none".
  std::string value_text() const;
};

// The scheme's own limit (RungeKutta4::limit_for, ExponentialRK4::limit_for).
StepLimit step_limit(Scheme scheme, const StepFigures& figures);

// Whether the limit is known from the deck's header alone (the grid, DT and the run's options):
// then the deck reader holds it before reading further; otherwise the run checks it once the state
// exists.
bool limit_known_before_state(int order);

// The figures of a run on `model` with the stream U, for its state y (u measured at order >= 2).
StepFigures step_figures(TwoLayerModel& model, double stream, const State& y);
// The same for a run that has not started: the grid and order of P, the filter it will carry
// (resolved), the stream U and the deck's surface potential on the grid. Equal to the figures the
// run measures on the state it analyses from that deck.
StepFigures deck_step_figures(const Params& P, FilterSettings filter, double stream, std::span<const double> phi);

// The refusal of a DT above the limit: " TIME STEP TOO LARGE " and the figures on a second line.
std::string time_step_refusal(const StepLimit& limit, double DT);

}  // namespace twolayer
