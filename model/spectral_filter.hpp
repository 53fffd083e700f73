#pragma once
// The low-pass filter of the four fields.
//
// Nonlinear runs (order >= 2) carry two instabilities at the short end of the kept band: short
// surface waves Doppler-shifted by the flow of the longer waves leave the stability region of RK4,
// and the sharp interface is Kelvin-Helmholtz unstable above k_KH = (1 - r^2)/(r dU^2). The filter
// damps those wavenumbers before they grow (docs/nonlinear.md). Two kinds:
//
// A rate (the default at order >= 2): a damping nu(|k|) per unit time, the term -nu y of each of
// the four fields' rates, integrated by the scheme's stages (by RK4 as a term of the rates, by
// etdrk4 exactly in its linear part), so that a run converges in DT at the scheme's order:
//   rate    nu(k) = 0.2 s(|k|/kc) (sqrt|k| + |k| |U|), s = 0 below kc/2, the smooth ramp
//           u^3 (10 - 15 u + 6 u^2), u = 2 |k|/kc - 1, up to kc, and 1 above:
//           nothing below kc/2; a fifth of the wave's frequency sqrt|k| + |k||U| (deep water and
//           the stream's Doppler shift) from kc on. At most a fifth of the frequency RK4's limit
//           counts, so that within the limit DT nu <= 0.2 * 2 sqrt(2) = 0.57 while |DT omega| <=
//           2 sqrt(2), a rectangle that RK4's stability region holds: every mode, of any direction
//           on a plane, stays stable at the unchanged limit.
//
// A factor once per step, after the update (the filters of earlier runs, kept to reproduce them):
//   smooth  exp(-36 (|k|/kc)^36): exactly 1 below about kc/3, above 0.99 below 0.8 kc, 1/2 at
//           0.896 kc, e^-36 at kc;
//   sharp   1 for |k| <= kc, 0 above.
// Its damping per unit time grows as 1/DT, so a run with it does not converge in DT. A factor of
// exactly 1 (or a rate of exactly 0) leaves a coefficient bit for bit as it was, so the low modes
// of a filtered run differ from an unfiltered one only through the nonlinear coupling.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "evolution/state.hpp"
#include "spectral/params.hpp"

namespace twolayer {

enum class FilterShape { automatic, off, smooth, sharp, rate };

// The shape as --filter names it: "auto", "off", "smooth", "sharp", "rate". Inline: the NetCDF module,
// which links no model code, names it too.
constexpr const char* filter_shape_name(FilterShape shape) {
  switch (shape) {
    case FilterShape::rate: return "rate";
    case FilterShape::off: return "off";
    case FilterShape::smooth: return "smooth";
    case FilterShape::sharp: return "sharp";
    case FilterShape::automatic: break;
  }
  return "auto";
}

// The shape --filter names ("auto", "off", "smooth", "sharp", "rate"); anything else is automatic.
FilterShape filter_shape_named(std::string_view name);

// The filter a run asks for. automatic: off at order 1 (the classic scheme), rate at order >= 2.
// cut <= 0: the default cut of the shape (N/4 rate, N/8 smooth, N/12 sharp, whole wavenumbers),
// never above the kept band N/4.
struct FilterSettings {
  FilterShape shape = FilterShape::automatic;
  double cut = 0.0;
};

// The shape and cut a run on this grid at this order uses: never automatic, cut > 0 unless off.
FilterSettings resolved_filter(FilterSettings asked, int points, int order);

// The rate's ramp s(q) at q = |k|/kc: 0 up to 1/2, 1 from 1 on.
double rate_ramp(double q);

class SpectralFilter {
 public:
  // filter: resolved (resolved_filter); stream: the uniform stream's speed U, in the rate's
  // frequency. Off holds no table and changes nothing.
  SpectralFilter(const Params& P, FilterSettings filter, double stream = 0.0);

  // Whether a factor acts once per step (smooth, sharp).
  bool active() const { return !factor_.empty(); }
  // Whether a damping rate acts in the stages (rate).
  bool damps() const { return !rate_.empty(); }
  const FilterSettings& settings() const { return filter_; }
  // The highest wavenumber the filtered state carries with a weight of at least 1/2 (N/4 when off or
  // a rate, which removes nothing outright): what the time-step limit counts as k_max.
  double carried_kmax() const { return carried_kmax_; }
  // The lowest |k| the filter changes at all (kc/2 rate, where the factor falls below 0.99 smooth,
  // above kc sharp; beyond the kept band when off): below it a study's numbers are untouched.
  double damped_from() const { return damped_from_; }

  // The damping rate nu per unit time at index i (0 everywhere unless a rate).
  double rate(int i) const { return rate_.empty() ? 0.0 : rate_[static_cast<std::size_t>(i)]; }
  std::span<const double> rates() const { return rate_; }
  // rates += -nu y on the kept band of each field; with `term`, the term itself is written there too
  // (the budget charges it with the power it removes). Allocates nothing.
  void add_rate(const Params& P, const State& y, State& rates, State* term) const;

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
  double damped_from_;
  std::vector<double> factor_;  // per index; empty unless smooth or sharp
  std::vector<double> rate_;    // per index; empty unless rate
  std::array<double, 4> removed_{};
};

}  // namespace twolayer
