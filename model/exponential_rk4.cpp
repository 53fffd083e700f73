/*
 * Advances the two-layer state by one exponential fourth-order step. The constructor forms the
 * propagators for the run's DT and raises the model's window to the power h/h_ref; resize forms
 * both again when the step changes. Each step conditions y and makes it Hermitian, keeps a copy as
 * the start of the step, then evaluates N at y, a, b and c, each N feeding the next stage. Only
 * the propagators' listed elements are computed, and make_hermitian fills their mirrors after
 * every stage.
 */
#include "model/exponential_rk4.hpp"

#include <cmath>
#include <limits>

#include "model/time_step_limit.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {
namespace {

// The four fields of y at element i.
void gather(const State& y, int i, cplx v[4]) {
  v[0] = y.ETA[i];
  v[1] = y.POTFS[i];
  v[2] = y.ZETA[i];
  v[3] = y.PSI[i];
}
void scatter(const cplx v[4], int i, State& y) {
  y.ETA[i] = v[0];
  y.POTFS[i] = v[1];
  y.ZETA[i] = v[2];
  y.PSI[i] = v[3];
}

// The negative wavenumbers as the conjugates of the positive ones, the mean real, the means of
// the potentials cleared (a potential is defined up to a constant).
void make_hermitian(const Params& P, State& y) {
  const int nx = P.points_x();
  for (auto* field : y.fields()) {
    std::vector<cplx>& f = *field;
    f[0] = f[0].real();
    // Only the modes k >= 0 are read, and every mirror element is overwritten, so whatever a stage
    // left in the negative modes is discarded.
    for_each_kept_row(P, [&](int r, int mirror) {
      // The first column pairs rows of opposite ky; the others, columns of opposite kx.
      if (r >= 1 && r <= P.kmax_y()) f[static_cast<std::size_t>(mirror * nx)] = std::conj(f[static_cast<std::size_t>(r * nx)]);
      for (int c = 1; c <= last_positive(P); ++c) {
        const int i = r * nx + c;
        f[static_cast<std::size_t>(mirror_index(P, i))] = std::conj(f[static_cast<std::size_t>(i)]);
      }
    });
  }
  // These are cleared after the loop, so the mean that was made real above ends at zero for both
  // potentials.
  y.POTFS[0] = 0.0;
  y.PSI[0] = 0.0;
}

}  // namespace

// start_ is sized to the number of grid points, and each stage state is copied from it, so every
// buffer has that size before the first step.
ExponentialRK4::ExponentialRK4(const TwoLayerModel& model, double stream, Clock start)
    : propagators_(model.params(), stream, model.params().DT, model.interfacial_tension(),
                   model.spectral_filter().rates()),
      start_(static_cast<std::size_t>(model.params().points())),
      a_(start_),
      b_(start_),
      c_(start_),
      Nu_(start_),
      Na_(start_),
      Nb_(start_),
      Nc_(start_),
      clock_(start) {
  const Params& P = model.params();
  h_ = P.DT;
  const std::span<const double> classic = model.window();
  classic_window_.assign(classic.begin(), classic.end());
  window_.resize(classic_window_.size());
  window_reference_ = time_step_limit(P.points_x(), stream);
  raise_window(h_);
}

void ExponentialRK4::raise_window(double h) {
  // For example, with h twice h_ref a factor of 0.5 becomes 0.25, the damping of two classical
  // steps; an empty classic window leaves window_ empty.
  const double power = h / window_reference_;
  for (std::size_t i = 0; i < window_.size(); ++i) window_[i] = std::pow(classic_window_[i], power);
}

void ExponentialRK4::resize(double h) {
  h_ = h;
  // A step that differs by rounding alone (the two halves of a step shortened to reach a record)
  // keeps the propagators: they are exact for h to that rounding.
  if (std::abs(h - propagators_.step()) <= 1e-12 * propagators_.step()) return;
  propagators_.form(h);
  raise_window(h);
}

void ExponentialRK4::nonlinear_part(TwoLayerModel& model, const State& y, double t, State& n) {
  const State& rates = model.evaluate_rates(y, t);
  const Params& P = model.params();
  for (std::size_t m = 0; m < propagators_.element.size(); ++m) {
    const int i = propagators_.element[m];
    cplx v[4], Lv[4], r[4];
    gather(y, i, v);
    apply(propagators_.L[m], v, Lv);
    gather(rates, i, r);
    // N = f - L v for each element: subtracting the exact linear part leaves only what the stages
    // integrate explicitly.
    for (int f = 0; f < 4; ++f) r[f] -= Lv[f];
    scatter(r, i, n);
  }
  make_hermitian(P, n);
}

void ExponentialRK4::half_step(const Params& P, const State& from, const State& n1, double w1, const State& n2,
                               double w2, State& out) const {
  for (std::size_t m = 0; m < propagators_.element.size(); ++m) {
    const int i = propagators_.element[m];
    cplx v[4], a[4], b[4], n[4], e[4], q[4];
    gather(from, i, v);
    gather(n1, i, a);
    gather(n2, i, b);
    for (int f = 0; f < 4; ++f) n[f] = w1 * a[f] + w2 * b[f];
    apply(propagators_.E2[m], v, e);
    apply(propagators_.Q[m], n, q);
    for (int f = 0; f < 4; ++f) e[f] += q[f];
    scatter(e, i, out);
  }
  make_hermitian(P, out);
}

void ExponentialRK4::step(TwoLayerModel& model, State& y) {
  const Params& P = model.params();
  // This is the propagators' step, not h_: after a resize within rounding the two can differ by
  // that rounding alone.
  const double h = propagators_.step();
  const double t = clock_.time;
  model.condition_with(y, window_);
  make_hermitian(P, y);
  start_ = y;

  work_ = {};
  nonlinear_part(model, y, t, Nu_);
  add_work(model, h * kStageWeights[0]);
  // a = E2 y + Q Nu, since the weight 0 drops the second term; b follows the same pattern, and c
  // starts from a with 2 Nb - Nu.
  half_step(P, y, Nu_, 1.0, Nu_, 0.0, a_);
  nonlinear_part(model, a_, t + 0.5 * h, Na_);
  add_work(model, h * kStageWeights[1]);
  half_step(P, y, Na_, 1.0, Na_, 0.0, b_);
  nonlinear_part(model, b_, t + 0.5 * h, Nb_);
  add_work(model, h * kStageWeights[2]);
  half_step(P, a_, Nb_, 2.0, Nu_, -1.0, c_);
  nonlinear_part(model, c_, t + h, Nc_);
  add_work(model, h * kStageWeights[3]);
  const auto& pr = propagators_;
  for (std::size_t m = 0; m < pr.element.size(); ++m) {
    const int i = pr.element[m];
    cplx v[4], nu[4], na[4], nb[4], nc[4], sum[4], out[4], p1[4], p2[4], p3[4];
    gather(y, i, v);
    gather(Nu_, i, nu);
    gather(Na_, i, na);
    gather(Nb_, i, nb);
    gather(Nc_, i, nc);
    // The two middle stages share the propagator F2, so their sum is doubled once before F2 is
    // applied.
    for (int f = 0; f < 4; ++f) sum[f] = 2.0 * (na[f] + nb[f]);
    apply(pr.E[m], v, out);
    apply(pr.F1[m], nu, p1);
    apply(pr.F2[m], sum, p2);
    apply(pr.F3[m], nc, p3);
    for (int f = 0; f < 4; ++f) out[f] += p1[f] + p2[f] + p3[f];
    scatter(out, i, y);
  }
  make_hermitian(P, y);
  model.filter(y);  // once per step; nothing when the run has no filter
  clock_.time += 0.5 * h;
  clock_.time += 0.5 * h;
  land(clock_);
  ++clock_.step;
}

StepLimit ExponentialRK4::limit_for(const StepFigures& f) {
  // For example, kmax 64 and u 0.5 give dt = 2.828/32, about 0.088; order 1 or u = 0 gives an
  // infinite limit.
  const double u = f.order < 2 ? 0.0 : f.surface_speed;
  const double dt = u > 0.0 ? 2.0 * std::sqrt(2.0) / (f.kmax * u) : std::numeric_limits<double>::infinity();
  return {dt, "2 sqrt(2)/(kmax u)", f.kmax, f.stream, u, false};
}

}  // namespace twolayer
