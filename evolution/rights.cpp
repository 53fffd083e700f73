// Free-surface right-hand sides: the kinematic and dynamic conditions on z = eta, with the forcing
// flow taken on the displaced surface.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "evolution/evolution.hpp"
#include "evolution/forcing_flow.hpp"
#include "evolution/grid_steps.hpp"
#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

using evolution::square;

// The grid loops, over the N points; complex grid values as interleaved doubles (real part at 2j,
// imaginary part at 2j+1): ELEV holds (eta, eta_x), POTW (phi_x, W), SQUARES ((eta_x^2)_d,
// (W^2)_d) and RATES the pair (KF, DF).

// KF = V - eta_x U and DF = -U phi_x - (U^2 + V^2)/2 - PT.
TWOLAYER_VECTOR_CLONES void surface_forcing_terms(int n, const double* ELEV, const double* POTW, const double* PT,
                                                  const double* U, const double* V, double* __restrict RATES) {
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[2 * j + 1];
    const double px = POTW[2 * j];
    RATES[2 * j] = V[j] - ex * U[j];
    RATES[2 * j + 1] = -U[j] * px - 0.5 * (U[j] * U[j] + V[j] * V[j]) - PT[j];
  }
}

// The two squares that meet a third factor, before their truncation: eta_x^2 and W^2.
TWOLAYER_VECTOR_CLONES void surface_squares(int n, const double* ELEV, const double* POTW, double* __restrict SQUARES) {
  for (int j = 0; j < n; ++j) {
    SQUARES[2 * j] = square(ELEV[2 * j + 1]);
    SQUARES[2 * j + 1] = square(POTW[2 * j + 1]);
  }
}

// KF += W (eta_x^2)_d - phi_x eta_x,  DF += ((W^2)_d (eta_x^2)_d + W^2 - phi_x^2) / 2.
TWOLAYER_VECTOR_CLONES void add_surface_nonlinear_terms(int n, const double* ELEV, const double* POTW,
                                                        const double* SQUARES, double* __restrict RATES) {
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[2 * j + 1];
    const double px = POTW[2 * j];
    const double w = POTW[2 * j + 1];
    const double ex2 = SQUARES[2 * j];
    RATES[2 * j] += w * ex2 - px * ex;
    RATES[2 * j + 1] += 0.5 * (SQUARES[2 * j + 1] * ex2 + (square(w) - square(px)));
  }
}

}  // namespace

void RIGHTS(const Params& P, std::span<cplx> DETA, std::span<cplx> DPOTFS, std::span<cplx> ETA,
            std::span<const cplx> POTFS, std::span<cplx> VSURF, Columns<const double> WKTAB, const Forcing& F,
            double TIME, Scratch& scratch) {
  RIGHTS(P, DETA, DPOTFS, ETA, POTFS, VSURF, WKTAB, F, ForcingGrid(P, F), TIME, scratch);
}

void RIGHTS(const Params& P, std::span<cplx> DETA, std::span<cplx> DPOTFS, std::span<cplx> ETA,
            std::span<const cplx> POTFS, std::span<cplx> VSURF, Columns<const double> WKTAB, const Forcing& F,
            const ForcingGrid& G, double TIME, Scratch& scratch) {
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();
  const bool nonlinear = P.order() > 1;

  // Grid values, real fields two to a transform: the elevation with its slope, and the slope of
  // the potential with (for the nonlinear terms) the vertical velocity.
  ScratchFrame frame(scratch);
  const auto k = WKTAB.column(1);
  const auto ELEV = frame.take();  // (eta, d eta/dx)
  const auto POTW = frame.take();  // (d phi/dx, W)
  evolution::field_and_slope(P, ETA, k, ELEV);
  FAST(ELEV, P.log2n(), +1.0);
  if (nonlinear) {
    evolution::slope_and_field(P, POTFS, VSURF, k, POTW);
  } else {
    evolution::two_slopes(P, POTFS, POTFS, k, POTW);  // the second slope is not used
  }
  FAST(POTW, P.log2n(), +1.0);

  // The forcing flow on the displaced surface. The source acts here only from the upper layer,
  // its image mirrored in the still interface level.
  const auto flow_store = frame.take();
  const auto flow_more = frame.take();
  const auto flow_reals = evolution::reals_of(flow_store);
  const evolution::FlowOnGrid flow{flow_reals.first(n), flow_reals.subspan(n, n),
                                   evolution::reals_of(flow_more).first(n)};
  if (evolution::source_in_upper_layer(P, F)) {
    evolution::source_flow_on_grid(P, F, G, TIME, P.HUPPER, ELEV, 0.0, flow);
  } else {
    evolution::stream_on_grid(P, F, flow);
  }

  // Nonlinear wave terms with W the surface vertical velocity:
  //   d eta/dt += W (eta_x^2)_d - phi_x eta_x,
  //   d phi/dt += ((W^2)_d (eta_x^2)_d + W^2 - phi_x^2) / 2,
  // the two squares that meet a third factor truncated to the kept band first.
  const auto SQUARES = frame.take();  // ((eta_x^2)_d, (W^2)_d)
  if (nonlinear) {
    surface_squares(n, interleaved(ELEV), interleaved(POTW), interleaved(SQUARES));
    evolution::truncate_pair_on_grid(P, SQUARES);
  }

  // The forcing terms of the kinematic (KF) and dynamic (DF) conditions, with the nonlinear terms
  // added on the grid, as one pair for one analysis.
  const auto RATES = frame.take();
  surface_forcing_terms(n, interleaved(ELEV), interleaved(POTW), flow.PT.data(), flow.U.data(), flow.V.data(),
                        interleaved(RATES));
  if (nonlinear)
    add_surface_nonlinear_terms(n, interleaved(ELEV), interleaved(POTW), interleaved(SQUARES), interleaved(RATES));

  // Linear wave terms, straight from the coefficients, and the grid terms added.
  for_each_kept(P, [&](int i) {
    DETA[i] = VSURF[i];
    DPOTFS[i] = -ETA[i];
  });
  analyse_pair_adding(P, RATES, DETA, DPOTFS);
}

}  // namespace twolayer
