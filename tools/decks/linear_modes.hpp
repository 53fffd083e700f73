#pragma once
// Linear waves of the two-layer system over a flat bottom, one Fourier mode at a time.
//
// For a mode of wavenumber k the order-1 potentials (upper potential phi on the surface, interface
// datum psi, no jump in normal velocity, no flow through the bottom) give the vertical velocities
// of the surface and of the interface as
//   d/dt (eta, zeta) = K (phi, psi),   d/dt (phi, psi) = -G (eta, zeta),   G = diag(1, 1 - r),
// so a free wave is an eigenvector of K G whose eigenvalue is omega^2. The larger root is the
// surface mode, the smaller the interface mode. Only tanh(k h) and 1/cosh(k h) appear, so deep
// layers (|k| h in the hundreds or more) stay finite.

#include "spectral/params.hpp"

namespace twolayer {

enum class Branch { surface, interface };

// K of the linear equations above, for the layers of P (HUPPER, HLOWER, RHOR).
struct ModeCoupling {
  double K11, K12, K21, K22;
};
ModeCoupling mode_coupling(const Params& P, double k);

// A free wave of one branch: its angular frequency (>= 0) and the elevations of the surface and of
// the interface, scaled so that the branch's own boundary has elevation 1.
struct LinearMode {
  double omega;
  double eta;
  double zeta;
};
// k may be any real non-zero wavenumber (the mode depends on |k| only). Throws std::domain_error
// when the branch carries no wave on its own boundary (RHOR >= 1 for the interface, or a layer
// geometry in which the branch leaves its boundary at rest).
LinearMode linear_mode(const Params& P, double k, Branch branch);

// d omega / dk of the branch at wavenumber k > 0.
double group_velocity(const Params& P, double k, Branch branch);

const char* branch_name(Branch branch);

}  // namespace twolayer
