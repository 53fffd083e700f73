#include "model/spectral_filter.hpp"

#include <algorithm>
#include <cmath>

#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

#include <numbers>
#include <string_view>

namespace twolayer {
namespace {

// The smooth form's order and strength: e^-36 (1e-16, the rounding of a double) at the cut.
constexpr double kSmoothStrength = 36.0;
constexpr double kSmoothOrder = 36.0;

double shape_factor(FilterShape shape, double k, double cut) {
  const double q = std::abs(k) / cut;
  if (shape == FilterShape::sharp) return q <= 1.0 ? 1.0 : 0.0;
  return std::exp(-kSmoothStrength * std::pow(q, kSmoothOrder));
}

// The rate's share of the wave's frequency from the cut on: a fifth keeps -nu DT + i omega DT inside
// RK4's stability region wherever omega DT is within 2 sqrt(2) (the region holds -0.57 <= Re z <= 0,
// |Im z| <= 2 sqrt(2); along the ray of slope 1/5 its boundary lies at |omega DT| = 2.89).
constexpr double kRateShare = 0.2;
// Where the rate starts, as a fraction of the cut.
constexpr double kRateStart = 0.5;

}  // namespace

double rate_ramp(double q) {
  if (q <= kRateStart) return 0.0;
  if (q >= 1.0) return 1.0;
  const double u = (q - kRateStart) / (1.0 - kRateStart);
  return u * u * u * (10.0 + u * (-15.0 + 6.0 * u));
}

FilterShape filter_shape_named(std::string_view name) {
  for (FilterShape shape : {FilterShape::off, FilterShape::smooth, FilterShape::sharp, FilterShape::rate})
    if (name == filter_shape_name(shape)) return shape;
  return FilterShape::automatic;
}

FilterSettings resolved_filter(FilterSettings asked, int points, int order) {
  if (asked.shape == FilterShape::automatic) asked.shape = order >= 2 ? FilterShape::rate : FilterShape::off;
  if (asked.shape == FilterShape::off) return {FilterShape::off, 0.0};
  const double band = points / 4;
  if (asked.cut <= 0.0)
    asked.cut = asked.shape == FilterShape::rate ? band : asked.shape == FilterShape::smooth ? points / 8 : points / 12;
  asked.cut = std::min(asked.cut, band);
  return asked;
}

SpectralFilter::SpectralFilter(const Params& P, FilterSettings filter, double stream)
    : filter_(filter), carried_kmax_(largest_kept_wavenumber(P)), damped_from_(std::nextafter(carried_kmax_, 1e300)) {
  if (filter.shape == FilterShape::off || filter.shape == FilterShape::automatic) return;
  const bool rate = filter.shape == FilterShape::rate;
  (rate ? rate_ : factor_).assign(static_cast<std::size_t>(P.points()), 0.0);
  // On |k|: a plane grid's filter is isotropic, the same for every direction of a wave.
  const int nx = P.points_x();
  const double across = 2.0 * std::numbers::pi / P.LY;
  const double U = std::abs(stream);
  for_each_kept(P, [&](int i) {
    const double kx = wavenumber(P, i % nx), ky = across * wavenumber_y(P, i / nx);
    const double k = P.plane() ? std::hypot(kx, ky) : std::abs(kx);
    if (rate)
      rate_[static_cast<std::size_t>(i)] = kRateShare * rate_ramp(k / filter.cut) * (std::sqrt(k) + k * U);
    else
      factor_[static_cast<std::size_t>(i)] = shape_factor(filter.shape, k, filter.cut);
  });
  if (rate) {
    damped_from_ = kRateStart * filter.cut;
    return;  // removes nothing outright: the whole kept band is carried
  }
  // The smooth factor is 0.99 at (-ln 0.99/36)^(1/36) kc = 0.80 kc.
  damped_from_ = filter.shape == FilterShape::smooth
                     ? filter.cut * std::pow(-std::log(0.99) / kSmoothStrength, 1.0 / kSmoothOrder)
                     : filter.cut;
  // The smooth factor is 1/2 at (ln 2/36)^(1/36) kc = 0.896 kc.
  if (filter.shape == FilterShape::smooth)
    carried_kmax_ = std::min(carried_kmax_, filter.cut * std::pow(std::log(2.0) / kSmoothStrength, 1.0 / kSmoothOrder));
  else
    carried_kmax_ = std::min(carried_kmax_, std::floor(filter.cut));
}

void SpectralFilter::add_rate(const Params& P, const State& y, State& rates, State* term) const {
  const double* nu = rate_.data();
  const auto from = y.fields();
  const auto to = rates.fields();
  for (std::size_t b = 0; b < from.size(); ++b) {
    const std::vector<cplx>& X = *from[b];
    std::vector<cplx>& R = *to[b];
    std::vector<cplx>* T = term ? term->fields()[b] : nullptr;
    for_each_kept(P, [&](int i) {
      const auto m = static_cast<std::size_t>(i);
      const cplx g = -nu[m] * X[m];
      R[m] += g;
      if (T) (*T)[m] = g;
    });
  }
}

void SpectralFilter::apply(State& y) {
  if (factor_.empty()) return;
  const double* f = factor_.data();
  const auto fields = y.fields();
  for (std::size_t b = 0; b < fields.size(); ++b) {
    cplx* X = fields[b]->data();
    const std::size_t n = fields[b]->size();
    double removed = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      removed += std::norm(X[i]) * (1.0 - f[i] * f[i]);
      X[i] *= f[i];
    }
    removed_[b] = removed;
  }
}

}  // namespace twolayer
