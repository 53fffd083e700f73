// Free-surface right-hand sides: the kinematic and dynamic conditions on z = eta, with the forcing
// flow taken on the displaced surface.

#include <cassert>
#include <cmath>

#include "evolution/evolution.hpp"
#include "evolution/forcing_flow.hpp"
#include "evolution/grid_steps.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

using evolution::square;

void RIGHTS(const Params& P, std::span<cplx> DETA, std::span<cplx> DPOTFS, std::span<cplx> ETA,
            std::span<const cplx> POTFS, std::span<cplx> VSURF, Columns<const double> WKTAB, const Forcing& F,
            double TIME, Scratch& scratch) {
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();

  // Linear wave terms, straight from the coefficients.
  for_each_kept(P, [&](int i) {
    DETA[i] = VSURF[i];
    DPOTFS[i] = -ETA[i];
  });

  // Elevation and the two slopes on the grid.
  ScratchFrame frame(scratch);
  const auto EXG = frame.take();  // d eta/dx
  const auto PXG = frame.take();  // d phi/dx
  evolution::slope_on_grid(P, ETA, WKTAB.column(1), EXG);
  evolution::slope_on_grid(P, POTFS, WKTAB.column(1), PXG);
  evolution::to_grid(P, ETA);

  // Forcing terms of the kinematic (KF) and dynamic (DF) conditions on the displaced surface. The
  // source acts here only from the upper layer, its image mirrored in the still interface level.
  const auto KF = frame.take();
  const auto DF = frame.take();
  const bool source_above = evolution::source_in_upper_layer(P, F);
  const evolution::SourceFlow source(P, F, TIME, P.HUPPER);
  const evolution::FlowAtPoint stream = evolution::stream_only(F);
  for (int j = 0; j < n; ++j) {
    const evolution::FlowAtPoint f = source_above ? source.at(j, ETA[j].real()) : stream;
    KF[j] = f.V - EXG[j] * f.U;
    DF[j] = -f.U * PXG[j] - 0.5 * (f.U * f.U + f.V * f.V) - f.PT;
  }
  evolution::to_coefficients(P, ETA);
  evolution::to_coefficients(P, KF);
  evolution::to_coefficients(P, DF);
  evolution::add_kept(P, DETA, KF);
  evolution::add_kept(P, DPOTFS, DF);

  if (P.order() == 1) return;

  // Nonlinear wave terms with W the surface vertical velocity:
  //   d eta/dt += W (eta_x^2)_d - phi_x eta_x,
  //   d phi/dt += ((W^2)_d (eta_x^2)_d + W^2 - phi_x^2) / 2,
  // the two squares that meet a third factor truncated to the kept band first. The grid slopes
  // are still in EXG and PXG.
  evolution::to_grid(P, VSURF);
  const auto EX2 = frame.take();
  const auto W2 = frame.take();
  for (int j = 0; j < n; ++j) {
    EX2[j] = square(EXG[j].real());
    W2[j] = square(VSURF[j].real());
  }
  evolution::truncate_on_grid(P, EX2);
  evolution::truncate_on_grid(P, W2);

  const auto N1 = frame.take();
  const auto N2 = frame.take();
  for (int j = 0; j < n; ++j) {
    const double ex = EXG[j].real();
    const double px = PXG[j].real();
    const double w = VSURF[j].real();
    const double ex2 = EX2[j].real();
    N1[j] = w * ex2 - px * ex;
    N2[j] = 0.5 * (W2[j].real() * ex2 + (square(w) - square(px)));
  }
  evolution::to_coefficients(P, N1);
  evolution::to_coefficients(P, N2);
  evolution::to_coefficients(P, VSURF);
  evolution::add_kept(P, DETA, N1);
  evolution::add_kept(P, DPOTFS, N2);
}

}  // namespace twolayer
