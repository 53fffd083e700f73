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
                             FilterSettings filter, double interfacial_tension, SpongeSettings sponge,
                             const WavemakerSettings& wavemaker)
    : P_(P),
      forcing_(P, F),
      WKTAB_(P),
      ws_(P),
      BOTTOM_(static_cast<std::size_t>(P.points())),
      powers_(BOTTOM_.size(), P.order()),
      C_(BOTTOM_.size(), P.order()),
      values_(BOTTOM_.size()),
      rates_(BOTTOM_.size()),
      filter_(P, filter, F.USTRM),
      tension_(interfacial_tension),
      sponge_(P, sponge),
      wavemaker_(P, wavemaker, F.USTRM, interfacial_tension) {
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
  State* const forcing = keep_powers_ ? &forcing_term_ : nullptr;
  RIGHTI(P_, WKTAB_, forcing_, TIME, y, values_, rates_, ws_, forcing);
  if (tension_ != 0.0) {
    // The pressure jump of the tension, T zeta_xx, beside the buoyancy -(1 - r) zeta.
    const std::span<const double> k = WKTAB_.k;
    for_each_kept(P_, [&](int i) { rates_.PSI[i] -= tension_ * k[i] * k[i] * y.ZETA[i]; });
  }
  VELO(P_, WKTAB_, C_.upper, powers_.ETAPOW, values_.VSURF, ws_);
  RIGHTS(P_, WKTAB_, forcing_, TIME, y, values_, rates_, ws_, forcing);
  if (sponge_.active()) sponge_.add_rate(P_, ws_, y, rates_, keep_powers_ ? &sponge_term_ : nullptr);
  if (filter_.damps()) filter_.add_rate(P_, y, rates_, keep_powers_ ? &filter_term_ : nullptr);
  if (wavemaker_.active())
    wavemaker_.add_rate(P_, ws_, y, TIME, rates_, keep_powers_ ? &wavemaker_term_ : nullptr);
  if (keep_powers_) measure_term_powers(y);
  return rates_;
}

void TwoLayerModel::keep_term_powers() {
  if (keep_powers_) return;
  keep_powers_ = true;
  forcing_term_ = State(BOTTOM_.size());
  sponge_term_ = State(BOTTOM_.size());
  if (filter_.damps()) filter_term_ = State(BOTTOM_.size());
  if (wavemaker_.active()) wavemaker_term_ = State(BOTTOM_.size());
}

// The two-layer energy E is the Hamiltonian of the free waves in the canonical pairs
// (eta, RHOR phi) and (zeta, psi): the free rates are f0 = (dE/d(RHOR phi), -dE/deta / RHOR,
// dE/dpsi, -dE/dzeta). A further term g of the rates then changes E at the rate
//   dE/dt = integral RHOR (f0_eta g_phi - f0_phi g_eta) + (f0_zeta g_psi - f0_psi g_zeta) dx,
// each integral 2 pi times the sum over the kept modes of a conj(b) (on a plane grid, per unit
// length in y: the mean over y of the integral along x). f0 is the rates less every
// term apart from the waves' own, so that the terms' powers add up to the change of E.
void TwoLayerModel::measure_term_powers(const State& y) {
  const double r = P_.RHOR;
  const double U = forcing_.constants.USTRM;
  const std::span<const double> k = WKTAB_.kx;  // the stream advects along x
  const bool sponge = sponge_.active(), zone = wavemaker_.active();
  const bool damps = filter_.damps();
  const auto& vals = values_;
  double stream = 0.0, source = 0.0, absorbed = 0.0, removed = 0.0, fed = 0.0;
  const auto power = [&](const cplx f[4], const cplx g[4]) {
    return r * (f[0] * std::conj(g[1]) - f[1] * std::conj(g[0])).real() +
           (f[2] * std::conj(g[3]) - f[3] * std::conj(g[2])).real();
  };
  for_each_kept(P_, [&](int i) {
    const auto m = static_cast<std::size_t>(i);
    const cplx ik(0.0, k[m]);
    // The stream alone: advection at speed U of the elevations and of the boundary potentials,
    // and its kinetic energy's constant in the Bernoulli terms.
    cplx gs[4] = {U * ik * y.ETA[m], U * ik * y.POTFS[m], U * ik * y.ZETA[m],
                  U * ik * (vals.PLOI[m] - r * vals.PUPI[m])};
    if (i == 0) {
      gs[1] -= 0.5 * U * U;
      gs[3] -= 0.5 * U * U * (1.0 - r);
    }
    const cplx gf[4] = {forcing_term_.ETA[m], forcing_term_.POTFS[m], forcing_term_.ZETA[m], forcing_term_.PSI[m]};
    const cplx gsp[4] = {sponge ? sponge_term_.ETA[m] : cplx{}, sponge ? sponge_term_.POTFS[m] : cplx{},
                         sponge ? sponge_term_.ZETA[m] : cplx{}, sponge ? sponge_term_.PSI[m] : cplx{}};
    const cplx gfl[4] = {damps ? filter_term_.ETA[m] : cplx{}, damps ? filter_term_.POTFS[m] : cplx{},
                         damps ? filter_term_.ZETA[m] : cplx{}, damps ? filter_term_.PSI[m] : cplx{}};
    const cplx gw[4] = {zone ? wavemaker_term_.ETA[m] : cplx{}, zone ? wavemaker_term_.POTFS[m] : cplx{},
                        zone ? wavemaker_term_.ZETA[m] : cplx{}, zone ? wavemaker_term_.PSI[m] : cplx{}};
    const cplx f0[4] = {rates_.ETA[m] - gf[0] - gsp[0] - gfl[0] - gw[0], rates_.POTFS[m] - gf[1] - gsp[1] - gfl[1] - gw[1],
                        rates_.ZETA[m] - gf[2] - gsp[2] - gfl[2] - gw[2], rates_.PSI[m] - gf[3] - gsp[3] - gfl[3] - gw[3]};
    const cplx gsrc[4] = {gf[0] - gs[0], gf[1] - gs[1], gf[2] - gs[2], gf[3] - gs[3]};
    stream += power(f0, gs);
    source += power(f0, gsrc);
    absorbed += power(f0, gsp);
    removed += power(f0, gfl);
    if (zone) fed += power(f0, gw);
  });
  const double two_pi = 2.0 * 3.141592653589793;
  powers_of_terms_ = {two_pi * stream, two_pi * source, two_pi * absorbed, two_pi * removed, two_pi * fed};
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
