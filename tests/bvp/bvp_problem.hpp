#pragma once
// A complete boundary-value problem for the tests of bvp/: grid, state, elevation powers and every
// coefficient array, plus evaluation of a re-expanded potential on displaced boundaries.

#include <span>
#include <vector>

#include "bvp/bvp.hpp"
#include "spectral/columns.hpp"
#include "spectral/workspace.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer::testing {

struct BvpProblem {
  // `columns` orders of storage; the order solved is P().order(), which a test may lower.
  BvpProblem(int m, int columns, double hupper, double hlower, double rhor);

  Params& P() { return grid.p; }
  int n() const { return grid.n(); }

  // Grid powers e^1 .. e^columns of the three elevations, each product truncated to the kept band
  // before the next factor, as the stage preparation forms them.
  void form_powers();
  void solve();

  SmallGrid grid;
  std::vector<cplx> POTFS, PSI, ETA, ZETA, BOTTOM;
  ColumnArray<double> ETAPOW, ZETAPOW, BOTPOW;
  ModalCoefficients C;
  // The coefficient arrays under their classic names.
  ColumnArray<cplx>&PSIB = C.PSIB, &CUA = C.upper.A, &CUB = C.upper.B, &CLA = C.lower.A, &CLB = C.lower.B,
  &CSA = C.surface.A, &CSB = C.surface.B, &CBA = C.bottom.A, &CBB = C.bottom.B, &CDA = C.jump.A, &CDB = C.jump.B,
  &CPA = C.interface_psi.A, &CPB = C.interface_psi.B;
  Workspace ws;
};

// Spectrum of a real grid function given by its values, truncated to the kept band.
std::vector<cplx> kept_spectrum(const Params& p, std::vector<cplx> grid_values);

// Grid values x_n = 2 pi n / N.
std::vector<double> grid_points(const Params& p);

// Real grid values of sum_kept (i k)^dx [A cosh(k s) + B sinh(k s)]' e^{ikx}, with ' the dz-th
// derivative in s, at the heights s(x_n) above the level of the pair (direct sums, exact
// hyperbolic functions).
std::vector<double> evaluate_pair(const Params& p, std::span<const cplx> A, std::span<const cplx> B,
                                  std::span<const double> s, int dx, int dz);

}  // namespace twolayer::testing
