#pragma once
// The low-pass filter of the four fields, applied once per time step after the Runge-Kutta update.
//
// Nonlinear runs (order >= 2) carry two instabilities at the short end of the kept band: short
// surface waves Doppler-shifted by the flow of the longer waves leave the stability region of RK4,
// and the sharp interface is Kelvin-Helmholtz unstable above k_KH = (1 - r^2)/(r dU^2). The filter
// removes those wavenumbers before they grow (docs/nonlinear.md). Its factor at wavenumber k:
//   smooth  exp(-36 (|k|/kc)^36): exactly 1 below about kc/3, above 0.99 below 0.8 kc, 1/2 at
//           0.896 kc, e^-36 at kc;
//   sharp   1 for |k| <= kc, 0 above.
// A factor of exactly 1 leaves a coefficient bit for bit as it was, so the low modes of a filtered
// run differ from an unfiltered one only through the nonlinear coupling.

#include <span>
#include <array>
#include <vector>

#include "evolution/state.hpp"
#include "spectral/params.hpp"

namespace twolayer {

enum class FilterShape { automatic, off, smooth, sharp };

// The shape as --filter names it: "auto", "off", "smooth", "sharp". Inline: the NetCDF module, which
// links no model code, names it too.
constexpr const char* filter_shape_name(FilterShape shape) {
  switch (shape) {
    case FilterShape::off: return "off";
    case FilterShape::smooth: return "smooth";
    case FilterShape::sharp: return "sharp";
    case FilterShape::automatic: break;
  }
  return "auto";
}

// The filter a run asks for. automatic: off at order 1 (the classic scheme), smooth at order >= 2.
// cut <= 0: the default cut of the shape (N/8 smooth, N/12 sharp, whole wavenumbers), never above the
// kept band N/4.
struct FilterSettings {
  FilterShape shape = FilterShape::automatic;
  double cut = 0.0;
};

// The shape and cut a run on this grid at this order uses: never automatic, cut > 0 unless off.
FilterSettings resolved_filter(FilterSettings asked, int points, int order);

class SpectralFilter {
 public:
  // filter: resolved (resolved_filter). Off holds no table and changes nothing.
  SpectralFilter(const Params& P, FilterSettings filter);

  bool active() const { return !factor_.empty(); }
  const FilterSettings& settings() const { return filter_; }
  // The highest wavenumber the filtered state carries with a weight of at least 1/2 (N/4 when off):
  // what the time-step limit counts as k_max.
  double carried_kmax() const { return carried_kmax_; }

  // Multiplies the kept coefficients of the four fields by the factors and keeps, per field, the
  // mean square of the grid values it removed. Allocates nothing.
  void apply(State& y);
  // The mean square removed from ETA, POTFS, ZETA and PSI by the last apply (Parseval: the sum of
  // |X_k|^2 (1 - f_k^2)).
  const std::array<double, 4>& removed_variance() const { return removed_; }

  // The factor at index i (1 everywhere when off).
  double factor(int i) const { return factor_.empty() ? 1.0 : factor_[static_cast<std::size_t>(i)]; }

 private:
  FilterSettings filter_;
  double carried_kmax_;
  std::vector<double> factor_;  // per index; empty when off
  std::array<double, 4> removed_{};
};

}  // namespace twolayer
