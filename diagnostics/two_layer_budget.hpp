#pragma once
// The energy and volume budget of the two layers (densities r = RHOR above, 1 below; gravity 1).
// On a plane grid every figure is per unit length in y: the mean over y of the integrals along x.
// From the state and the potentials and vertical velocities on its boundaries:
//   kinetic energy of the upper layer  KU = r/2 (integral phi G_s - integral phi_u G_iu),
//   kinetic energy of the lower layer  KL = 1/2 integral phi_l G_il   (the bottom is still: no flux),
//   potential energy of the surface    PS = r/2 integral eta^2,
//   potential energy of the interface  PI = (1 - r)/2 integral zeta^2 + T/2 integral |grad zeta|^2,
//     the second term the surface energy of an interfacial tension T (zeta_x^2 on a row, with the
//     slope in y on a plane), whose pressure jump T lap(zeta) the model carries linearly,
// each integral over one period in x, with the normal fluxes G = W (1 + s_x^2) - s_x d/dx(potential)
// of a boundary s (the rate of s itself in a free run; at order 1, where the equations are linear
// about the still levels, G = W and the energy is the quadratic one), and the volumes of the layers
//   VU = 2 pi HUPPER + integral (eta - zeta),   VL = 2 pi HLOWER + integral (zeta - beta).
// In a free run (no window, stream, source or filter) KU + KL + PS + PI and both volumes are
// conserved by the equations; a run keeps them to the accuracy of its time step and its order.

#include <span>

#include "evolution/state.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

struct TwoLayerBudget {
  double kinetic_upper = 0.0, kinetic_lower = 0.0;
  double potential_surface = 0.0, potential_interface = 0.0;
  double volume_upper = 0.0, volume_lower = 0.0;
  double energy() const { return kinetic_upper + kinetic_lower + potential_surface + potential_interface; }
};

// BOTTOM: the bottom's coefficients; tension: the interfacial tension T. Uses four work arrays of
// ws; allocates nothing.
TwoLayerBudget two_layer_budget(const Params& P, const WavenumberTable& WKTAB, const State& y,
                                const BoundaryValues& values, std::span<const cplx> BOTTOM, Workspace& ws,
                                double tension = 0.0);

}  // namespace twolayer
