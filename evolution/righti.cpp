// Interface right-hand sides: the kinematic condition of the upper layer on z = -HUPPER + zeta and
// the difference of the two layers' Bernoulli equations (the upper one weighted by the density
// ratio, so that the interface pressure drops out), with the forcing flow of each layer taken on
// the displaced interface.

#include <cassert>
#include <cmath>

#include "evolution/evolution.hpp"
#include "evolution/forcing_flow.hpp"
#include "evolution/grid_steps.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

using evolution::square;

void RIGHTI(const Params& P, std::span<cplx> DZETA, std::span<cplx> DPSI, std::span<cplx> ZETA,
            std::span<cplx> VUPI, std::span<cplx> VLOI, std::span<const cplx> PUPI, std::span<const cplx> PLOI,
            Columns<const double> WKTAB, const Forcing& F, double TIME, Scratch& scratch) {
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();
  const double rho = P.RHOR;

  // Linear wave terms, straight from the coefficients.
  for_each_kept(P, [&](int i) {
    DZETA[i] = VUPI[i];
    DPSI[i] = -(1.0 - rho) * ZETA[i];
  });

  // Displacement and the three slopes on the grid.
  ScratchFrame frame(scratch);
  const auto ZXG = frame.take();  // d zeta/dx
  const auto UXG = frame.take();  // d phi_u/dx, upper layer
  const auto LXG = frame.take();  // d phi_l/dx, lower layer
  evolution::slope_on_grid(P, ZETA, WKTAB.column(1), ZXG);
  evolution::slope_on_grid(P, PUPI, WKTAB.column(1), UXG);
  evolution::slope_on_grid(P, PLOI, WKTAB.column(1), LXG);
  evolution::to_grid(P, ZETA);

  // Forcing terms of the kinematic (KI) and dynamic (DI) conditions on the displaced interface.
  // The layer that holds the source feels source, image and stream; the other one the stream
  // alone. The image is mirrored in the still interface level for a source above it, in the
  // bottom for a source below it.
  const auto KI = frame.take();
  const auto DI = frame.take();
  const bool source_above = evolution::source_in_upper_layer(P, F);
  const evolution::SourceFlow source(P, F, TIME, source_above ? P.HUPPER : P.HUPPER + P.HLOWER);
  const evolution::FlowAtPoint stream = evolution::stream_only(F);
  for (int j = 0; j < n; ++j) {
    const evolution::FlowAtPoint flow = source.at(j, ZETA[j].real() - P.HUPPER);
    const evolution::FlowAtPoint& up = source_above ? flow : stream;
    const evolution::FlowAtPoint& lo = source_above ? stream : flow;
    KI[j] = up.V - ZXG[j] * up.U;
    DI[j] = rho * up.U * UXG[j] - lo.U * LXG[j] -
            0.5 * ((lo.U * lo.U + lo.V * lo.V) - rho * (up.U * up.U + up.V * up.V)) - (lo.PT - rho * up.PT);
  }
  evolution::to_coefficients(P, ZETA);
  evolution::to_coefficients(P, KI);
  evolution::to_coefficients(P, DI);
  evolution::add_kept(P, DZETA, KI);
  evolution::add_kept(P, DPSI, DI);

  if (P.order() == 1) return;

  // Nonlinear wave terms with Wu, Wl the vertical velocities of the two layers:
  //   d zeta/dt += Wu (zeta_x^2)_d - phi_ux zeta_x,
  //   d psi/dt  += ((Wl^2 - rho Wu^2)_d (zeta_x^2)_d + rho phi_ux^2 - phi_lx^2 + Wl^2 - rho Wu^2) / 2,
  // the two factors that meet a third truncated to the kept band first. The grid slopes are still
  // in ZXG, UXG and LXG.
  evolution::to_grid(P, VUPI);
  evolution::to_grid(P, VLOI);
  const auto ZX2 = frame.take();
  const auto D = frame.take();
  for (int j = 0; j < n; ++j) {
    ZX2[j] = square(ZXG[j].real());
    D[j] = square(VLOI[j].real()) - rho * square(VUPI[j].real());
  }
  evolution::truncate_on_grid(P, ZX2);
  evolution::truncate_on_grid(P, D);

  const auto N1 = frame.take();
  const auto N2 = frame.take();
  for (int j = 0; j < n; ++j) {
    const double zx = ZXG[j].real();
    const double ux = UXG[j].real();
    const double lx = LXG[j].real();
    const double wu = VUPI[j].real();
    const double wl = VLOI[j].real();
    const double zx2 = ZX2[j].real();
    const double G = (rho * square(ux) - square(lx)) + square(wl) - rho * square(wu);
    N1[j] = wu * zx2 - ux * zx;
    N2[j] = 0.5 * (D[j].real() * zx2 + G);
  }
  evolution::to_coefficients(P, N1);
  evolution::to_coefficients(P, N2);
  evolution::to_coefficients(P, VUPI);
  evolution::to_coefficients(P, VLOI);
  evolution::add_kept(P, DZETA, N1);
  evolution::add_kept(P, DPSI, N2);
}

}  // namespace twolayer
