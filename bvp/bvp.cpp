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
void reexpand(const Params& P, int J, Columns<const double> WKTAB, Columns<const cplx> CUA, Columns<const cplx> CUB,
              Columns<const cplx> CLA, Columns<const cplx> CLB, Columns<cplx> CBA, Columns<cplx> CBB, Columns<cplx> CDA,
              Columns<cplx> CDB, Columns<cplx> CPA, Columns<cplx> CPB) {
  for_each_kept_range(P, [&](int begin, int end) {
    reexpand_modes(begin, end, P.RHOR, WKTAB.column(4).data(), WKTAB.column(5).data(), WKTAB.column(8).data(),
                   WKTAB.column(9).data(), interleaved(CUA.column(J)), interleaved(CUB.column(J)),
                   interleaved(CLA.column(J)), interleaved(CLB.column(J)), interleaved(CBA.column(J)),
                   interleaved(CBB.column(J)), interleaved(CDA.column(J)), interleaved(CDB.column(J)),
                   interleaved(CPA.column(J)), interleaved(CPB.column(J)));
  });
}

}  // namespace

void BVP(const Params& P, std::span<const cplx> POTFS, std::span<const cplx> PSI, Columns<const double> ETAPOW,
         Columns<const double> ZETAPOW, Columns<const double> BOTPOW, Columns<const double> WKTAB,
         std::span<const cplx> /*ETA: the surface enters through its grid powers only*/, std::span<const cplx> ZETA,
         std::span<const cplx> BOTTOM, Columns<cplx> PSIB, Columns<cplx> CUA, Columns<cplx> CUB, Columns<cplx> CLA,
         Columns<cplx> CLB, Columns<cplx> CSA, Columns<cplx> CBA, Columns<cplx> CSB, Columns<cplx> CBB,
         Columns<cplx> CDA, Columns<cplx> CDB, Columns<cplx> CPA, Columns<cplx> CPB, Scratch& scratch) {
  ScratchFrame frame(scratch);
  const auto zeros = frame.take();  // the jump and bottom data of order 1
  const auto BDPSI = frame.take();
  const auto BDJMP = frame.take();
  const auto BDSRF = frame.take();
  const auto BDBOT = frame.take();
  std::fill(zeros.begin(), zeros.end(), cplx{});

  SOLVIE(P, 1, WKTAB, PSI, zeros, POTFS, zeros, CUA, CUB, CLA, CLB, CSA, CSB);
  reexpand(P, 1, WKTAB, CUA, CUB, CLA, CLB, CBA, CBB, CDA, CDB, CPA, CPB);
  std::fill(PSIB.data().begin(), PSIB.data().end(), cplx{});

  // Order J: the four conditions moved from the displaced boundaries to the still levels, with
  // data from orders 1 .. J-1 and the elevation powers.
  for (int J = 2; J <= P.order(); ++J) {
    BVPPSI(P, WKTAB, ZETAPOW, J, CPA, CPB, BDPSI, scratch);
    std::copy_n(BDPSI.begin(), P.points(), PSIB.column(J).begin());
    BVPPHI(P, WKTAB, ZETAPOW, ZETA, J, CDA, CDB, BDJMP, scratch);
    BVPPHIU(P, WKTAB, ETAPOW, J, CSA, CSB, BDSRF, scratch);
    BVPPHI(P, WKTAB, BOTPOW, BOTTOM, J, CBA, CBB, BDBOT, scratch);
    SOLVIE(P, J, WKTAB, BDPSI, BDJMP, BDSRF, BDBOT, CUA, CUB, CLA, CLB, CSA, CSB);
    reexpand(P, J, WKTAB, CUA, CUB, CLA, CLB, CBA, CBB, CDA, CDB, CPA, CPB);
  }
}

}  // namespace twolayer
