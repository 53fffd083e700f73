/*
 * Computes the time-step limits of a run and estimates how accurately a step resolves the waves.
 * The figures of a run come either from a live model and its state (step_figures) or from a deck
 * before the run starts (deck_step_figures). step_limit passes those figures to the chosen
 * scheme's limit_for, and the StepLimit it returns formats its own text for the start line and for
 * a refusal. Besides the hard bound, rk4_wave_accuracy uses the two-layer linear frequencies and
 * the classical Runge-Kutta energy factor to estimate how much energy the damping takes from a
 * state's energetic waves over a span of steps.
 */
#include "model/time_step_limit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "model/exponential_rk4.hpp"
#include "model/flow_speeds.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {

double time_step_limit(int points, double stream, double surface_speed, double kmax) {
  // Integer division gives the default band. With 256 points, kmax = 64, and with U = 0.1 and u =
  // 0 the bound is 2.828/(8 + 6.4) ≈ 0.196. With no flow at all it is 2.828/8 ≈ 0.354.
  if (kmax <= 0.0) kmax = points / 4;
  return 2.0 * std::sqrt(2.0) / (std::sqrt(kmax) + kmax * (std::abs(stream) + surface_speed));
}

// Takes the larger of the surface frequency sqrt(k) and the interface frequency sqrt(k (1 − r + T
// k²)/(1 + r)). A zero, negative or NaN tension fails the test and leaves only the surface
// frequency.
double fastest_frequency(double k, double tension, double density_ratio) {
  const double gravity = std::sqrt(k);
  if (!(tension > 0.0)) return gravity;
  const double r = density_ratio;
  return std::max(gravity, std::sqrt(k * (1.0 - r + tension * k * k) / (1.0 + r)));
}

// Any text other than exactly "etdrk4", including the empty text, selects rk4.
Scheme scheme_named(std::string_view name) { return name == "etdrk4" ? Scheme::etdrk4 : Scheme::rk4; }

bool StepLimit::bounded() const { return std::isfinite(dt); }

std::string StepLimit::figures() const {
  char text[160];
  if (counts_stream)
    std::snprintf(text, sizeof text, "kmax = %.6g, U = %.6g, u = %.6g", kmax, stream, surface_speed);
  else
    std::snprintf(text, sizeof text, "kmax = %.6g, u = %.6g", kmax, surface_speed);
  std::string all = text;
  // The tension figure is appended only when it is positive, so runs without tension keep the
  // shorter text.
  if (tension > 0.0) {
    std::snprintf(text, sizeof text, ", T = %.6g", tension);
    all += text;
  }
  return all;
}

std::string StepLimit::exceeded_by(double DT) const {
  char line[300];
  std::snprintf(line, sizeof line, "DT = %.6g > %s = %.6g with %s", DT, rule, dt, figures().c_str());
  return line;
}

std::string StepLimit::value_text() const {
  if (!bounded()) return "none";
  char text[32];  // the shortest text that reads back to the limit
  // std::to_chars without a precision writes the shortest digits that parse back to the same
  // double.
  const auto end = std::to_chars(text, text + sizeof text, dt).ptr;
  return std::string(text, end);
}

StepLimit step_limit(Scheme scheme, const StepFigures& figures) {
  return scheme == Scheme::etdrk4 ? ExponentialRK4::limit_for(figures) : RungeKutta4::limit_for(figures);
}

bool limit_known_before_state(int order) { return order < 2; }

StepFigures step_figures(TwoLayerModel& model, double stream, const State& y) {
  const Params& P = model.params();
  StepFigures f{P.points_x(),       P.order(), stream, model.spectral_filter().carried_kmax(), 0.0,
                largest_kept_wavenumber(P), model.interfacial_tension(), P.RHOR};
  // Only at order >= 2 is u measured from the state's surface potential. Below that u stays 0,
  // which is why the limit is then known from the deck alone.
  if (P.order() >= 2) f.surface_speed = flow_speeds(P, model.wavenumbers(), y.POTFS, {}, {}, model.workspace()).surface;
  return f;
}

StepFigures deck_step_figures(const Params& P, FilterSettings filter, double stream, std::span<const double> phi,
                              double tension) {
  StepFigures f{P.points_x(),       P.order(), stream, SpectralFilter(P, filter).carried_kmax(), 0.0,
                largest_kept_wavenumber(P), tension, P.RHOR};
  if (P.order() < 2) return f;
  Workspace ws(P, 3);  // the three arrays flow_speeds takes
  const WavenumberTable k(P);
  std::vector<cplx> POTFS(static_cast<std::size_t>(P.points()));
  analyse_field(P, ws.fft, phi, POTFS);
  f.surface_speed = flow_speeds(P, k, POTFS, {}, {}, ws).surface;
  return f;
}

BranchFrequencies branch_frequencies(double k, double h1, double h2, double r, double tension) {
  const double c1 = 1.0 / std::tanh(k * h1), c2 = 1.0 / std::tanh(k * h2);
  const double A = r + c1 * c2, B = k * (c1 + c2), C = (1.0 - r + tension * k * k) * k * k;
  // fast and slow are the two roots x of A x² − B x + C = 0. A slightly negative discriminant from
  // rounding is clamped to 0, which gives the double root B/(2A).
  const double fast = (B + std::sqrt(std::max(B * B - 4.0 * A * C, 0.0))) / (2.0 * A);
  // The product of the roots is C/A, so the slow root is C/(A fast).
  return {std::sqrt(fast), std::sqrt(C / (A * fast))};  // the slow root without cancellation
}

// This is |R(i theta)|² of the classical Runge-Kutta polynomial, equal to 1 − theta⁶/72 (1 −
// theta²/8). It is below 1 for 0 < theta < 2 sqrt(2), exactly 1 at theta = 2 sqrt(2) (512/72 =
// 4096/576), and above 1 beyond that.
double rk4_energy_factor(double omega_dt) {
  const double t2 = omega_dt * omega_dt, t6 = t2 * t2 * t2;
  return 1.0 - t6 / 72.0 + t6 * t2 / 576.0;
}

namespace {

// The share of the energy `waves` lose to Runge-Kutta's damping over a span of `steps` steps of DT,
// were the step scale times DT (and the steps as many fewer).
struct Wave {
  double energy, omega;
};
double damped_share(const std::vector<Wave>& waves, double DT, double steps, double scale) {
  double total = 0.0, lost = 0.0;
  for (const Wave& w : waves) {
    const double factor = rk4_energy_factor(w.omega * DT * scale);
    total += w.energy;
    // The factor is clamped to [0, 1], so a factor above 1 counts as no loss. Scaling the step by
    // s spreads the same span over steps/s steps.
    lost += w.energy * (1.0 - std::pow(std::clamp(factor, 0.0, 1.0), steps / scale));
  }
  return total > 0.0 ? lost / total : 0.0;
}

}  // namespace

WaveStepAccuracy rk4_wave_accuracy(const TwoLayerModel& model, const State& y, double stream, double DT, long steps) {
  const Params& P = model.params();
  const WavenumberTable& K = model.wavenumbers();
  const double r = P.RHOR, T = model.interfacial_tension();
  // The energies of the elevations, mode by mode: a first pass for their total, a second that keeps
  // only the energetic waves (a few, whatever the grid).
  const auto energies = [&](std::size_t e, double k) {
    return std::pair{r * std::norm(y.ETA[e]), (1.0 - r + T * k * k) * std::norm(y.ZETA[e])};
  };
  double total = 0.0;
  for_each_kept(P, [&](int i) {
    const auto e = static_cast<std::size_t>(i);
    const double k = std::abs(K.k[e]);
    if (!(k > 0.0)) return;
    const auto [surface, interface] = energies(e, k);
    total += surface + interface;
  });
  WaveStepAccuracy a;
  // If no kept nonzero mode carries energy, the default result is returned with no energetic wave.
  if (!(total > 0.0)) return a;
  std::vector<Wave> energetic;
  for_each_kept(P, [&](int i) {
    const auto e = static_cast<std::size_t>(i);
    const double k = std::abs(K.k[e]);
    if (!(k > 0.0)) return;
    const auto [surface, interface] = energies(e, k);
    // A mode stays only if one of its energies reaches a thousandth of the total. Since all the
    // energies add up to the total, at most a thousand entries are kept.
    if (!(surface >= 1e-3 * total) && !(interface >= 1e-3 * total)) return;
    const BranchFrequencies w = branch_frequencies(k, P.HUPPER, P.HLOWER, r, T);
    // The stream Doppler-shifts both branches of a mode by the same |kx U|.
    const double shift = std::abs(K.kx[e] * stream);
    for (const auto& [energy, omega, on_surface] :
         {std::tuple{surface, w.surface + shift, true}, std::tuple{interface, w.interface + shift, false}}) {
      if (!(energy >= 1e-3 * total) || !std::isfinite(omega)) continue;
      energetic.push_back({energy, omega});
      if (omega * DT > a.omega_dt) {
        a.omega_dt = omega * DT;
        a.k = k;
        a.surface = on_surface;
      }
    }
  });
  a.any = !energetic.empty();
  const double span = static_cast<double>(std::max(steps, 0L));
  a.lost = damped_share(energetic, DT, span, 1.0);
  double scale = 1.0;
  while (scale > 1e-6 && damped_share(energetic, DT, span, scale) > 0.01) scale *= 0.9;
  a.dt_for_1_percent = DT * scale;
  return a;
}

// The second line of the refusal is the limit's own exceeded_by text.
std::string time_step_refusal(const StepLimit& limit, double DT) {
  return " TIME STEP TOO LARGE \n" + limit.exceeded_by(DT) +
         " (u: the largest surface velocity of the initial state; docs/nonlinear.md)";
}

}  // namespace twolayer
