#include "bvp/bvp.hpp"

#include <algorithm>
#include <span>

#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// Re-expands order J of both layers about the bottom (CBA/CBB: phi_l) and about the still
// interface (CPA/CPB: phi_l - r phi_u, CDA/CDB: phi_u - phi_l), the pairs the data routines
// differentiate. Only 1/cosh and tanh enter, so deep layers (cosh = +inf) give exact zeros.
void reexpand(const Params& P, int J, Columns<const double> WKTAB, Columns<const cplx> CUA, Columns<const cplx> CUB,
              Columns<const cplx> CLA, Columns<const cplx> CLB, Columns<cplx> CBA, Columns<cplx> CBB, Columns<cplx> CDA,
              Columns<cplx> CDB, Columns<cplx> CPA, Columns<cplx> CPB) {
  const double r = P.RHOR;
  const auto c1 = WKTAB.column(4);
  const auto t1 = WKTAB.column(5);
  const auto c2 = WKTAB.column(8);
  const auto t2 = WKTAB.column(9);
  const auto cua = CUA.column(J);
  const auto cub = CUB.column(J);
  const auto cla = CLA.column(J);
  const auto clb = CLB.column(J);
  const auto cba = CBA.column(J);
  const auto cbb = CBB.column(J);
  const auto cda = CDA.column(J);
  const auto cdb = CDB.column(J);
  const auto cpa = CPA.column(J);
  const auto cpb = CPB.column(J);
  for_each_kept(P, [&](int i) {
    const double inv_c1 = 1.0 / c1[i];
    const double inv_c2 = 1.0 / c2[i];
    // Upper layer at the interface (cosh, sinh families) and lower layer there.
    const cplx upper_a = cua[i] * inv_c1 - cub[i] * t1[i];
    const cplx upper_b = cub[i];
    const cplx lower_a = cla[i];
    const cplx lower_b = cla[i] * t2[i] + clb[i] * inv_c2;
    cba[i] = cla[i] * inv_c2 - clb[i] * t2[i];
    cbb[i] = clb[i];
    cpa[i] = lower_a - r * upper_a;
    cpb[i] = lower_b - r * upper_b;
    cda[i] = upper_a - lower_a;
    cdb[i] = upper_b - lower_b;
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
