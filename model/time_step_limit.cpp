#include "model/time_step_limit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/exponential_rk4.hpp"
#include "model/flow_speeds.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {

double time_step_limit(int points, double stream, double surface_speed, double kmax) {
  if (kmax <= 0.0) kmax = points / 4;
  return 2.0 * std::sqrt(2.0) / (std::sqrt(kmax) + kmax * (std::abs(stream) + surface_speed));
}

double fastest_frequency(double k, double tension, double density_ratio) {
  const double gravity = std::sqrt(k);
  if (!(tension > 0.0)) return gravity;
  const double r = density_ratio;
  return std::max(gravity, std::sqrt(k * (1.0 - r + tension * k * k) / (1.0 + r)));
}

Scheme scheme_named(std::string_view name) { return name == "etdrk4" ? Scheme::etdrk4 : Scheme::rk4; }

bool StepLimit::bounded() const { return std::isfinite(dt); }

std::string StepLimit::figures() const {
  char text[160];
  if (counts_stream)
    std::snprintf(text, sizeof text, "kmax = %.6g, U = %.6g, u = %.6g", kmax, stream, surface_speed);
  else
    std::snprintf(text, sizeof text, "kmax = %.6g, u = %.6g", kmax, surface_speed);
  std::string all = text;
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

std::string time_step_refusal(const StepLimit& limit, double DT) {
  return " TIME STEP TOO LARGE \n" + limit.exceeded_by(DT) +
         " (u: the largest surface velocity of the initial state; docs/nonlinear.md)";
}

}  // namespace twolayer
