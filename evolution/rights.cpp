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

namespace twolayer {

using evolution::square;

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
  const auto SLOPE = frame.take();  // a slope, as a spectrum
  const auto ELEV = frame.take();   // (eta, d eta/dx)
  const auto POTW = frame.take();   // (d phi/dx, W)
  evolution::slope_spectrum(P, ETA, WKTAB.column(1), SLOPE);
  synthesise_pair(P, ETA, SLOPE, ELEV);
  if (nonlinear) {
    evolution::slope_spectrum(P, POTFS, WKTAB.column(1), SLOPE);
    synthesise_pair(P, SLOPE, VSURF, POTW);
  } else {
    evolution::slope_spectrum(P, POTFS, WKTAB.column(1), POTW);
    FAST(POTW, P.log2n(), +1.0);
  }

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
    for (int j = 0; j < n; ++j) SQUARES[j] = cplx(square(ELEV[j].imag()), square(POTW[j].imag()));
    evolution::truncate_pair_on_grid(P, SQUARES);
  }

  // The forcing terms of the kinematic (KF) and dynamic (DF) conditions, with the nonlinear terms
  // added on the grid, as one pair for one analysis.
  const auto RATES = frame.take();
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[j].imag();
    const double px = POTW[j].real();
    const double U = flow.U[j], V = flow.V[j];
    RATES[j] = cplx(V - ex * U, -U * px - 0.5 * (U * U + V * V) - flow.PT[j]);
  }
  if (nonlinear) {
    for (int j = 0; j < n; ++j) {
      const double ex = ELEV[j].imag();
      const double px = POTW[j].real();
      const double w = POTW[j].imag();
      const double ex2 = SQUARES[j].real();
      RATES[j] += cplx(w * ex2 - px * ex, 0.5 * (SQUARES[j].imag() * ex2 + (square(w) - square(px))));
    }
  }

  // Linear wave terms, straight from the coefficients, and the grid terms added.
  for_each_kept(P, [&](int i) {
    DETA[i] = VSURF[i];
    DPOTFS[i] = -ETA[i];
  });
  analyse_pair_adding(P, RATES, DETA, DPOTFS);
}

}  // namespace twolayer
