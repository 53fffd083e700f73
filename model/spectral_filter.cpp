#include "model/spectral_filter.hpp"

#include <algorithm>
#include <cmath>

#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

#include <numbers>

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

}  // namespace

FilterSettings resolved_filter(FilterSettings asked, int points, int order) {
  if (asked.shape == FilterShape::automatic) asked.shape = order >= 2 ? FilterShape::smooth : FilterShape::off;
  if (asked.shape == FilterShape::off) return {FilterShape::off, 0.0};
  const double band = points / 4;
  if (asked.cut <= 0.0) asked.cut = asked.shape == FilterShape::smooth ? points / 8 : points / 12;
  asked.cut = std::min(asked.cut, band);
  return asked;
}

SpectralFilter::SpectralFilter(const Params& P, FilterSettings filter)
    : filter_(filter), carried_kmax_(largest_kept_wavenumber(P)) {
  if (filter.shape == FilterShape::off || filter.shape == FilterShape::automatic) return;
  factor_.assign(static_cast<std::size_t>(P.points()), 0.0);
  // On |k|: a plane grid's filter is isotropic, the same for every direction of a wave.
  const int nx = P.points_x();
  const double across = 2.0 * std::numbers::pi / P.LY;
  for_each_kept(P, [&](int i) {
    const double kx = wavenumber(P, i % nx), ky = across * wavenumber_y(P, i / nx);
    factor_[static_cast<std::size_t>(i)] = shape_factor(filter.shape, P.plane() ? std::hypot(kx, ky) : kx, filter.cut);
  });
  // The smooth factor is 1/2 at (ln 2/36)^(1/36) kc = 0.896 kc.
  if (filter.shape == FilterShape::smooth)
    carried_kmax_ = std::min(carried_kmax_, filter.cut * std::pow(std::log(2.0) / kSmoothStrength, 1.0 / kSmoothOrder));
  else
    carried_kmax_ = std::min(carried_kmax_, std::floor(filter.cut));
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
