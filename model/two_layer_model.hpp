#pragma once
// The two-layer model of one run: the object that evaluates the rates of the state. It owns what
// the evaluation needs and keeps it for the whole run: the parameter block, the wavenumber table,
// the window and forcing tables, the bottom, the power tables, the modal coefficients, the
// boundary values, the rates and the work storage with the transform. Everything is sized when
// the model is built; evaluating allocates nothing.
//
// One evaluation (evaluate_rates) is the chain of one Runge-Kutta stage. The order carries data:
// FRES gives the elevation powers that BVP and the field routines expand about; BVP gives the
// modal coefficients of both layers; VELOU, VELOL, PHIU and PHIL feed RIGHTI; VELO feeds RIGHTS.

#include <span>
#include <vector>

#include "bvp/modal_coefficients.hpp"
#include "evolution/forcing.hpp"
#include "evolution/state.hpp"
#include "model/boundary_powers.hpp"
#include "model/spectral_filter.hpp"
#include "model/sponge.hpp"
#include "model/wavemaker.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// The grid values of the five fields at the N grid points x = 2 pi i/N (i counted from 0).
struct GridFields {
  explicit GridFields(std::size_t points) : eta(points), phi(points), zeta(points), psi(points), bottom(points) {}
  std::vector<double> eta, phi, zeta, psi, bottom;
};

// The spectrum X of real grid values, truncated band cleared: how a deck's field enters the state.
void analyse_field(const Params& P, FourierTransform& T, std::span<const double> grid, std::vector<cplx>& X);

// The power of each term of the rates beyond the free waves' at one evaluation: the rate at which
// it changes the two-layer energy (diagnostics/two_layer_budget.hpp). The uniform stream's terms,
// the source's (the rest of the forcing flow's terms), the sponge's (negative: it absorbs) and the
// rate filter's (negative: it removes) and the wavemaker zone's (what it feeds in less what it
// absorbs).
struct TermPowers {
  double stream = 0.0, source = 0.0, sponge = 0.0, filter = 0.0, wavemaker = 0.0;
};

class TwoLayerModel {
 public:
  // P: the complete parameter block (grid, order, time step, layers); F: the forcing constants;
  // window: whether the smooth window conditions the state; bottom: the bottom's grid values;
  // filter: the low-pass filter (resolved_filter; off by default): a factor once per step, or a
  // damping rate that is a term of the rates (its frequency counts the stream F.USTRM);
  // interfacial_tension: T >= 0 in the interface's dynamic condition, d psi/dt += T zeta_xx (its
  // linear form), which holds the interface against Kelvin-Helmholtz at short waves; sponge: the
  // absorbing layers whose damping is a term of the rates (model/sponge.hpp), none by default;
  // wavemaker: the zone that relaxes the fields toward a linear train (model/wavemaker.hpp), none
  // by default.
  TwoLayerModel(const Params& P, const Forcing& F, bool window, std::span<const double> bottom,
                FilterSettings filter = {FilterShape::off, 0.0}, double interfacial_tension = 0.0,
                SpongeSettings sponge = {}, const WavemakerSettings& wavemaker = {});

  const Params& params() const { return P_; }
  const WavenumberTable& wavenumbers() const { return WKTAB_; }
  std::span<const cplx> bottom() const { return BOTTOM_; }

  // The state whose grid values are given: analysed, with the truncated band cleared.
  State analyse(const GridFields& grid);

  // The conditioning at the top of a Runge-Kutta stage (model/conditioning.hpp); the window, when
  // the run has one, only where asked (its lasting effect is at the first stage of a step).
  void condition(State& y, bool with_window);
  // The same with other window factors (an empty span: none).
  void condition_with(State& y, std::span<const double> window_factors);
  // The run's window factors on the grid (empty: no window).
  std::span<const double> window() const { return WINDOW_; }

  // The low-pass filter of the end of a step (the stepper calls it once per step); nothing for a
  // rate filter, which acts in the rates.
  void filter(State& y) {
    if (keep_unfiltered_) unfiltered_ = y;  // same sizes: copies, allocates nothing
    filter_.apply(y);
  }
  const SpectralFilter& spectral_filter() const { return filter_; }
  // From now on, keep the state as it was before each filtering (for the energy budget, which
  // charges the filter with the energy it removes). Allocates the copy once.
  void keep_unfiltered_state() {
    keep_unfiltered_ = filter_.active();
    if (keep_unfiltered_) unfiltered_ = State(BOTTOM_.size());
  }
  // The end of the last step before its filtering; meaningful after keep_unfiltered_state().
  const State& unfiltered_state() const { return unfiltered_; }

  const Sponge& sponge() const { return sponge_; }
  const Wavemaker& wavemaker() const { return wavemaker_; }

  // From now on, every evaluation of the rates also gives the powers of its terms (term_powers()),
  // at the cost of two more transforms and the sponge's term kept apart. Allocates once.
  void keep_term_powers();
  bool keeps_term_powers() const { return keep_powers_; }
  // The powers of the last evaluation's terms; meaningful after keep_term_powers().
  const TermPowers& term_powers() const { return powers_of_terms_; }

  // The potentials and vertical velocities of y on its three boundaries (FRES, BVP and the field
  // routines, no rates): what the energy budget needs between steps.
  const BoundaryValues& boundary_values_of(const State& y);

  // The time derivatives of the four fields of y at model time TIME. The reference stays valid
  // until the next evaluation.
  const State& evaluate_rates(const State& y, double TIME);

  // The vertical velocity on the free surface of y (all three power tables formed afresh, then
  // BVP and VELO): what the energy check needs between steps.
  std::span<const cplx> surface_velocity(const State& y);

  // What the last evaluation left: the power tables, the modal coefficients and the boundary
  // values (for benchmarks and studies of the chain).
  const BoundaryPowers& powers() const { return powers_; }
  const ModalCoefficients& coefficients() const { return C_; }
  const BoundaryValues& boundary_values() const { return values_; }
  const ForcingGrid& forcing() const { return forcing_; }
  double interfacial_tension() const { return tension_; }

  // The transform and work arrays, for writers and diagnostics that run between steps.
  Workspace& workspace() { return ws_; }

 private:
  // BVP for y, once the power tables hold its elevations: the modal coefficients into C_.
  void solve_potentials(const State& y);
  // The powers of the terms of rates_ at y, from the terms kept apart by the last evaluation.
  void measure_term_powers(const State& y);

  Params P_;
  ForcingGrid forcing_;
  std::vector<double> WINDOW_;  // empty: no window
  WavenumberTable WKTAB_;
  Workspace ws_;
  std::vector<cplx> BOTTOM_;
  BoundaryPowers powers_;
  ModalCoefficients C_;
  BoundaryValues values_;
  State rates_;
  SpectralFilter filter_;
  double tension_;
  bool keep_unfiltered_ = false;
  State unfiltered_;
  Sponge sponge_;
  Wavemaker wavemaker_;
  bool keep_powers_ = false;
  State forcing_term_, sponge_term_, filter_term_, wavemaker_term_;
  TermPowers powers_of_terms_;
};

}  // namespace twolayer
