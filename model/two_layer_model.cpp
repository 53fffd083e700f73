#include "model/two_layer_model.hpp"

#include <algorithm>

#include "bvp/bvp.hpp"
#include "evolution/evolution.hpp"
#include "fields/fields.hpp"
#include "model/conditioning.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

void analyse_field(const Params& P, FourierTransform& T, std::span<const double> grid, std::vector<cplx>& X) {
  std::transform(grid.begin(), grid.end(), X.begin(), [](double v) { return cplx(v, 0.0); });
  FAST(T, X, -1.0);
  clear_band(P, std::span<cplx>(X));
}

TwoLayerModel::TwoLayerModel(const Params& P, const Forcing& F, bool window, std::span<const double> bottom,
                             FilterSettings filter, double interfacial_tension)
    : P_(P),
      forcing_(P, F),
      WKTAB_(P),
      ws_(P),
      BOTTOM_(static_cast<std::size_t>(P.points())),
      powers_(BOTTOM_.size(), P.order()),
      C_(BOTTOM_.size(), P.order()),
      values_(BOTTOM_.size()),
      rates_(BOTTOM_.size()),
      filter_(P, filter),
      tension_(interfacial_tension) {
  if (window) {
    WINDOW_.resize(static_cast<std::size_t>(P.points()));
    fill_window(P, WINDOW_);
  }
  analyse_field(P_, ws_.fft, bottom, BOTTOM_);
  // The bottom never moves: its powers are formed once.
  elevation_powers(P_, BOTTOM_, powers_.BOTPOW, ws_);
}

State TwoLayerModel::analyse(const GridFields& grid) {
  State y(static_cast<std::size_t>(P_.points()));
  analyse_field(P_, ws_.fft, grid.eta, y.ETA);
  analyse_field(P_, ws_.fft, grid.phi, y.POTFS);
  analyse_field(P_, ws_.fft, grid.zeta, y.ZETA);
  analyse_field(P_, ws_.fft, grid.psi, y.PSI);
  return y;
}

void TwoLayerModel::condition_with(State& y, std::span<const double> window_factors) {
  condition_state(P_, ws_.fft, window_factors, y);
}

void TwoLayerModel::condition(State& y, bool with_window) {
  condition_state(P_, ws_.fft, with_window ? std::span<const double>(WINDOW_) : std::span<const double>(), y);
}

void TwoLayerModel::solve_potentials(const State& y) {
  BVP(P_, WKTAB_, y.POTFS, y.PSI,
      Boundaries{{y.ETA, powers_.ETAPOW}, {y.ZETA, powers_.ZETAPOW}, {BOTTOM_, powers_.BOTPOW}}, C_, ws_);
}

const State& TwoLayerModel::evaluate_rates(const State& y, double TIME) {
  // At order 1 every expansion stops at the still levels and no routine reads the powers.
  if (P_.order() > 1) moving_boundary_powers(P_, y, powers_, ws_);
  solve_potentials(y);
  VELOU(P_, WKTAB_, C_.upper, powers_.ZETAPOW, values_.VUPI, ws_);
  VELOL(P_, WKTAB_, C_.lower, powers_.ZETAPOW, values_.VLOI, ws_);
  PHIU(P_, WKTAB_, C_.upper, powers_.ZETAPOW, values_.PUPI, ws_);
  PHIL(P_, WKTAB_, C_.lower, powers_.ZETAPOW, values_.PLOI, ws_);
  RIGHTI(P_, WKTAB_, forcing_, TIME, y, values_, rates_, ws_);
  if (tension_ != 0.0) {
    // The pressure jump of the tension, T zeta_xx, beside the buoyancy -(1 - r) zeta.
    const std::span<const double> k = WKTAB_.k;
    for_each_kept(P_, [&](int i) { rates_.PSI[i] -= tension_ * k[i] * k[i] * y.ZETA[i]; });
  }
  VELO(P_, WKTAB_, C_.upper, powers_.ETAPOW, values_.VSURF, ws_);
  RIGHTS(P_, WKTAB_, forcing_, TIME, y, values_, rates_, ws_);
  return rates_;
}

std::span<const cplx> TwoLayerModel::surface_velocity(const State& y) {
  FRES(P_, y, BOTTOM_, powers_, ws_);
  solve_potentials(y);
  VELO(P_, WKTAB_, C_.upper, powers_.ETAPOW, values_.VSURF, ws_);
  return values_.VSURF;
}

const BoundaryValues& TwoLayerModel::boundary_values_of(const State& y) {
  FRES(P_, y, BOTTOM_, powers_, ws_);
  solve_potentials(y);
  VELOU(P_, WKTAB_, C_.upper, powers_.ZETAPOW, values_.VUPI, ws_);
  VELOL(P_, WKTAB_, C_.lower, powers_.ZETAPOW, values_.VLOI, ws_);
  PHIU(P_, WKTAB_, C_.upper, powers_.ZETAPOW, values_.PUPI, ws_);
  PHIL(P_, WKTAB_, C_.lower, powers_.ZETAPOW, values_.PLOI, ws_);
  VELO(P_, WKTAB_, C_.upper, powers_.ETAPOW, values_.VSURF, ws_);
  return values_;
}

}  // namespace twolayer
