// Interface right-hand sides: the kinematic condition of the upper layer on z = -HUPPER + zeta and
// the difference of the two layers' Bernoulli equations (the upper one weighted by the density
// ratio, so that the interface pressure drops out), with the forcing flow of each layer taken on
// the displaced interface.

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

void RIGHTI(const Params& P, std::span<cplx> DZETA, std::span<cplx> DPSI, std::span<cplx> ZETA, std::span<cplx> VUPI,
            std::span<cplx> VLOI, std::span<const cplx> PUPI, std::span<const cplx> PLOI, Columns<const double> WKTAB,
            const Forcing& F, double TIME, Scratch& scratch) {
  RIGHTI(P, DZETA, DPSI, ZETA, VUPI, VLOI, PUPI, PLOI, WKTAB, F, ForcingGrid(P, F), TIME, scratch);
}

void RIGHTI(const Params& P, std::span<cplx> DZETA, std::span<cplx> DPSI, std::span<cplx> ZETA, std::span<cplx> VUPI,
            std::span<cplx> VLOI, std::span<const cplx> PUPI, std::span<const cplx> PLOI, Columns<const double> WKTAB,
            const Forcing& F, const ForcingGrid& G, double TIME, Scratch& scratch) {
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();
  const double rho = P.RHOR;
  const bool nonlinear = P.order() > 1;

  // Grid values, real fields two to a transform: the displacement with its slope, the slopes of
  // the two potentials, and (for the nonlinear terms) the two vertical velocities.
  ScratchFrame frame(scratch);
  const auto SLOPE = frame.take();         // a slope, as a spectrum
  const auto SECOND_SLOPE = frame.take();  // another one
  const auto DISP = frame.take();          // (zeta, d zeta/dx)
  const auto SLOPES = frame.take();        // (d phi_u/dx, d phi_l/dx)
  evolution::slope_spectrum(P, ZETA, WKTAB.column(1), SLOPE);
  synthesise_pair(P, ZETA, SLOPE, DISP);
  evolution::slope_spectrum(P, PUPI, WKTAB.column(1), SLOPE);
  evolution::slope_spectrum(P, PLOI, WKTAB.column(1), SECOND_SLOPE);
  synthesise_pair(P, SLOPE, SECOND_SLOPE, SLOPES);
  const auto VELS = frame.take();  // (W_u, W_l)
  if (nonlinear) synthesise_pair(P, VUPI, VLOI, VELS);

  // The forcing flow of each layer on the displaced interface: the layer that holds the source
  // feels source, image and stream, the other one the stream alone. The image is mirrored in the
  // still interface level for a source above it, in the bottom for a source below it.
  const auto upper_store = frame.take();
  const auto lower_store = frame.take();
  const auto shared_store = frame.take();
  const auto upper_reals = evolution::reals_of(upper_store);
  const auto lower_reals = evolution::reals_of(lower_store);
  const auto shared_reals = evolution::reals_of(shared_store);
  const evolution::FlowOnGrid up{upper_reals.first(n), upper_reals.subspan(n, n), shared_reals.first(n)};
  const evolution::FlowOnGrid lo{lower_reals.first(n), lower_reals.subspan(n, n), shared_reals.subspan(n, n)};
  const bool source_above = evolution::source_in_upper_layer(P, F);
  const double mirror_depth = source_above ? P.HUPPER : P.HUPPER + P.HLOWER;
  evolution::source_flow_on_grid(P, F, G, TIME, mirror_depth, DISP, -P.HUPPER, source_above ? up : lo);
  evolution::stream_on_grid(P, F, source_above ? lo : up);

  // Nonlinear wave terms with Wu, Wl the vertical velocities of the two layers:
  //   d zeta/dt += Wu (zeta_x^2)_d - phi_ux zeta_x,
  //   d psi/dt  += ((Wl^2 - rho Wu^2)_d (zeta_x^2)_d + rho phi_ux^2 - phi_lx^2 + Wl^2 - rho Wu^2) / 2,
  // the two factors that meet a third truncated to the kept band first.
  const auto SQUARES = frame.take();  // ((zeta_x^2)_d, (Wl^2 - rho Wu^2)_d)
  if (nonlinear) {
    for (int j = 0; j < n; ++j)
      SQUARES[j] = cplx(square(DISP[j].imag()), square(VELS[j].imag()) - rho * square(VELS[j].real()));
    evolution::truncate_pair_on_grid(P, SQUARES);
  }

  // The kinematic (KI) and dynamic (DI) terms on the grid. They are analysed one at a time: the
  // rounding of the larger dynamic terms stays out of the kinematic ones, which vanish exactly
  // where the forcing has no normal velocity.
  const auto KI = frame.take();
  const auto DI = frame.take();
  for (int j = 0; j < n; ++j) {
    const double zx = DISP[j].imag();
    const double ux = SLOPES[j].real();
    const double lx = SLOPES[j].imag();
    const double UU = up.U[j], VU = up.V[j], UL = lo.U[j], VL = lo.V[j];
    KI[j] = VU - zx * UU;
    DI[j] =
        rho * UU * ux - UL * lx - 0.5 * ((UL * UL + VL * VL) - rho * (UU * UU + VU * VU)) - (lo.PT[j] - rho * up.PT[j]);
  }
  if (nonlinear) {
    for (int j = 0; j < n; ++j) {
      const double zx = DISP[j].imag();
      const double ux = SLOPES[j].real();
      const double lx = SLOPES[j].imag();
      const double wu = VELS[j].real();
      const double wl = VELS[j].imag();
      const double zx2 = SQUARES[j].real();
      const double G2 = (rho * square(ux) - square(lx)) + square(wl) - rho * square(wu);
      KI[j] += wu * zx2 - ux * zx;
      DI[j] += 0.5 * (SQUARES[j].imag() * zx2 + G2);
    }
  }
  FAST(KI, P.log2n(), -1.0);
  FAST(DI, P.log2n(), -1.0);

  // Linear wave terms, straight from the coefficients, and the grid terms added.
  for_each_kept(P, [&](int i) {
    DZETA[i] = VUPI[i] + KI[i];
    DPSI[i] = -(1.0 - rho) * ZETA[i] + DI[i];
  });
}

}  // namespace twolayer
