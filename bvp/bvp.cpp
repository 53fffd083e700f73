#include "bvp/bvp.hpp"

#include <algorithm>
#include <span>

#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

// Modes begin .. end-1 of the re-expansions below; the complex arrays as interleaved doubles (real
// part at 2i, imaginary part at 2i+1).
TWOLAYER_VECTOR_CLONES void reexpand_modes(int begin, int end, double r, const double* c1, const double* t1,
                                           const double* c2, const double* t2, const double* cua, const double* cub,
                                           const double* cla, const double* clb, double* __restrict cba,
                                           double* __restrict cbb, double* __restrict cda, double* __restrict cdb,
                                           double* __restrict cpa, double* __restrict cpb) {
  for (int i = begin; i < end; ++i) {
    const double inv_c1 = 1.0 / c1[i];
    const double inv_c2 = 1.0 / c2[i];
    for (int part = 0; part < 2; ++part) {  // the real part, then the imaginary part
      const int p = 2 * i + part;
      // Upper layer at the interface (cosh, sinh families) and lower layer there.
      const double upper_a = cua[p] * inv_c1 - cub[p] * t1[i];
      const double upper_b = cub[p];
      const double lower_a = cla[p];
      const double lower_b = cla[p] * t2[i] + clb[p] * inv_c2;
      cba[p] = cla[p] * inv_c2 - clb[p] * t2[i];
      cbb[p] = clb[p];
      cpa[p] = lower_a - r * upper_a;
      cpb[p] = lower_b - r * upper_b;
      cda[p] = upper_a - lower_a;
      cdb[p] = upper_b - lower_b;
    }
  }
}

// Re-expands order J of both layers about the bottom (CBA/CBB: phi_l) and about the still
// interface (CPA/CPB: phi_l - r phi_u, CDA/CDB: phi_u - phi_l), the pairs the data routines
// differentiate. Only 1/cosh and tanh enter, so deep layers (cosh = +inf) give exact zeros.
void reexpand(const Params& P, int J, const WavenumberTable& WKTAB, ModalCoefficients& C) {
  for_each_kept_range(P, [&](int begin, int end) {
    reexpand_modes(begin, end, P.RHOR, WKTAB.cosh_h1.data(), WKTAB.tanh_h1.data(), WKTAB.cosh_h2.data(),
                   WKTAB.tanh_h2.data(), interleaved(C.upper.A.column(J)), interleaved(C.upper.B.column(J)),
                   interleaved(C.lower.A.column(J)), interleaved(C.lower.B.column(J)),
                   interleaved(C.bottom.A.column(J)), interleaved(C.bottom.B.column(J)),
                   interleaved(C.jump.A.column(J)), interleaved(C.jump.B.column(J)),
                   interleaved(C.interface_psi.A.column(J)), interleaved(C.interface_psi.B.column(J)));
  });
}

}  // namespace

void BVP(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> POTFS, std::span<const cplx> PSI,
         const Boundaries& boundaries, ModalCoefficients& C, Workspace& ws) {
  ScratchFrame frame(ws);
  const auto zeros = frame.take();  // the jump and bottom data of order 1
  const auto BDPSI = frame.take();
  const auto BDJMP = frame.take();
  const auto BDSRF = frame.take();
  const auto BDBOT = frame.take();
  std::fill(zeros.begin(), zeros.end(), cplx{});

  SOLVIE(P, 1, WKTAB, OrderData{PSI, zeros, POTFS, zeros}, C);
  reexpand(P, 1, WKTAB, C);
  std::fill(C.PSIB.data().begin(), C.PSIB.data().end(), cplx{});
  const Boundary& surface = boundaries.surface;
  const Boundary& interface = boundaries.interface;
  const Boundary& bottom = boundaries.bottom;

  // Order J: the four conditions moved from the displaced boundaries to the still levels, with
  // data from orders 1 .. J-1 and the elevation powers.
  for (int J = 2; J <= P.order(); ++J) {
    BVPPSI(P, WKTAB, interface.powers, J, C.interface_psi, BDPSI, ws);
    std::copy_n(BDPSI.begin(), P.points(), C.PSIB.column(J).begin());
    BVPPHI(P, WKTAB, interface.powers, interface.spectrum, J, C.jump, BDJMP, ws);
    BVPPHIU(P, WKTAB, surface.powers, J, C.surface, BDSRF, ws);
    BVPPHI(P, WKTAB, bottom.powers, bottom.spectrum, J, C.bottom, BDBOT, ws);
    SOLVIE(P, J, WKTAB, OrderData{BDPSI, BDJMP, BDSRF, BDBOT}, C);
    reexpand(P, J, WKTAB, C);
  }
}

}  // namespace twolayer
