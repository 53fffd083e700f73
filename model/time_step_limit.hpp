#pragma once
// The time-step limit of a run, decided in one place: each stepper states the largest DT its scheme
// holds for the figures of a run (grid, order, stream, the carried band, the surface flow), and the
// deck check, the run's check before step 1, the start line, the stability monitor and the deck
// tool all ask it, so that the limit printed is the limit enforced.
//
//   rk4     classical Runge-Kutta's stability radius along the imaginary axis, 2 sqrt(2), over the
//           fastest frequency the run carries: the deep-water wave of the highest carried
//           wavenumber kmax, w = sqrt(kmax), plus its Doppler shift kmax (|U| + u) by the uniform
//           stream U and by the horizontal velocity u of the flow at the surface:
//             DT <= 2 sqrt(2) / (w + kmax (|U| + u)).
//           With an interfacial tension T the interface's capillary wave is stiffer than the
//           surface's gravity wave where T kmax^2 > 2 r: w is then the larger of sqrt(kmax) and the
//           deep-water interfacial frequency sqrt(kmax (1 - r + T kmax^2)/(1 + r)) (omega^2 ~ T k^3).
//           At order 1 the classic limit: kmax the largest kept |k| of the grid (N/4 on a row,
//           |(NX/4, (2 pi/LY) NY/4)| on a plane) and u = 0 (the waves are advected by the stream
//           alone), known from the deck before the state is. At order >= 2 kmax is what the filter
//           carries (N/4 with the rate filter, which removes nothing outright) and u that of the
//           state. The rate filter's damping needs no term of its own: at most a fifth of each
//           wave's frequency, it keeps DT (-nu + i omega) inside the scheme's stability region
//           wherever DT omega is within 2 sqrt(2) (model/spectral_filter.hpp).
//   etdrk4  the linear waves, the tension's capillary waves and the stream are integrated exactly;
//           what is explicit is the Doppler shift of the carried waves by the surface flow
//           (order >= 2):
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
  double kept_kmax = 0.0;      // the largest kept |k| of the grid (order 1); <= 0: N/4
  double tension = 0.0;        // T, the interfacial tension
  double density_ratio = 0.0;  // r = RHOR, for the capillary frequency of the interface
};

// The fastest deep-water frequency at wavenumber k: sqrt(k) of the surface's gravity wave, or with an
// interfacial tension T > 0 the interface's capillary-gravity wave sqrt(k (1 - r + T k^2)/(1 + r))
// where that is larger. Exactly sqrt(k) when T = 0.
double fastest_frequency(double k, double tension, double density_ratio);

// A scheme's answer: the largest DT it holds (infinity: none), the rule in words and the figures it
// used. A value without text of its own, so that the monitor asks it every step without allocating.
struct StepLimit {
  double dt = 0.0;
  const char* rule = "";  // "2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u))"
  double kmax = 0.0, stream = 0.0, surface_speed = 0.0;
  bool counts_stream = true;  // whether the rule has U in it
  double tension = 0.0;       // T when the rule counts the capillary frequency, else 0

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
StepFigures deck_step_figures(const Params& P, FilterSettings filter, double stream, std::span<const double> phi,
                              double tension = 0.0);

// The two branches' linear frequencies at wavenumber k > 0 over layers h1 above h2, density ratio r
// and interfacial tension T: the roots of (r + c1 c2) w^4 - k (c1 + c2) w^2 + (1 - r + T k^2) k^2 = 0,
// c = coth(k h) (deep layers: c = 1).
struct BranchFrequencies {
  double surface = 0.0, interface = 0.0;
};
BranchFrequencies branch_frequencies(double k, double h1, double h2, double r, double tension);

// Classical Runge-Kutta's own damping of a linear wave: the energy factor of one step,
// |R(i theta)|^2 = 1 - theta^6/72 + theta^8/576, theta = omega DT.
double rk4_energy_factor(double omega_dt);

// How accurately Runge-Kutta carries the energetic waves of a state (each branch of a mode holding
// at least 1e-3 of the energy of the elevations, r |eta_k|^2 on the surface, (1 - r + T k^2)
// |zeta_k|^2 on the interface): the largest omega DT among them (omega Doppler-shifted by the
// stream, |kx U|), and the share of their energy its damping takes over `steps` steps.
struct WaveStepAccuracy {
  bool any = false;          // whether the state has energetic waves
  double omega_dt = 0.0;     // the largest omega DT among them
  double k = 0.0;            // its wavenumber |k|
  bool surface = true;       // its branch
  double lost = 0.0;         // the share of their energy damped over the run
  double dt_for_1_percent = 0.0;  // a DT (for the same span) whose damping takes at most 1 %
};
WaveStepAccuracy rk4_wave_accuracy(const TwoLayerModel& model, const State& y, double stream, double DT, long steps);

// The refusal of a DT above the limit: " TIME STEP TOO LARGE " and the figures on a second line.
std::string time_step_refusal(const StepLimit& limit, double DT);

}  // namespace twolayer
