#include <algorithm>
#include <span>

#include "bvp/bvp.hpp"
#include "bvp/series_terms.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

using series::dz;
using series::kpow;

// The Taylor series of a potential condition on a displaced boundary, moved to the still level:
//   DATUM = sign * sum_{p=1}^{J-1} e^p/p! * [spectrum summand(p, k, A, B) of order J-p],
// each product formed on the grid and the sum analysed once (J transforms in all).
template <class Summand>
void dirichlet_series(const Params& P, Columns<const double> WKTAB, Columns<const double> ELEVPOW, int J,
                      Columns<const cplx> COEFA, Columns<const cplx> COEFB, std::span<cplx> DATUM, Scratch& scratch,
                      double sign, Summand summand) {
  ScratchFrame frame(scratch);
  const auto WRK = frame.take();
  const auto SUM = frame.take();
  std::fill(SUM.begin(), SUM.begin() + P.points(), cplx{});
  const auto k = WKTAB.column(1);

  double fac = 1.0;
  for (int p = 1; p <= J - 1; ++p) {
    fac /= p;
    const auto a = COEFA.column(J - p);
    const auto b = COEFB.column(J - p);
    for_each_kept(P, [&](int i) { WRK[i] = fac * summand(p, k[i], a[i], b[i]); });
    series::add_power_times_synthesis(P, ELEVPOW, p, sign, WRK, SUM);
  }
  series::analyse_into(P, SUM, DATUM);
}

}  // namespace

void BVPPSI(const Params& P, Columns<const double> WKTAB, Columns<const double> ELEVPOW, int JORD,
            Columns<const cplx> COEFA, Columns<const cplx> COEFB, std::span<cplx> DATUM, Scratch& scratch) {
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEFA, COEFB, DATUM, scratch, -1.0,
                   [](int p, double k, cplx a, cplx b) { return dz(p, k, a, b); });
}

void BVPPHIU(const Params& P, Columns<const double> WKTAB, Columns<const double> ELEVPOW, int JORD,
             Columns<const cplx> COEFA, Columns<const cplx> COEFB, std::span<cplx> DATUM, Scratch& scratch) {
  // The mean mode of B is read as the slope of a part linear in s, whose first derivative is B
  // itself. The modal solver never produces such a part (its CSB of mode 0 is 0), so this only
  // matters for pairs built elsewhere.
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEFA, COEFB, DATUM, scratch, -1.0,
                   [](int p, double k, cplx a, cplx b) { return (k == 0.0 && p == 1) ? b : dz(p, k, a, b); });
}

void BVPPHILZ(const Params& P, Columns<const double> WKTAB, Columns<const double> ELEVPOW, int JORD,
              Columns<const cplx> COEFA, Columns<const cplx> COEFB, std::span<cplx> DATUM, Scratch& scratch) {
  // i k^(p-1) A for even p, i k^p B for odd p: an x-derivative of the odd z-derivatives.
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEFA, COEFB, DATUM, scratch, +1.0, [](int p, double k, cplx a, cplx b) {
    return p % 2 == 0 ? cplx(0.0, kpow(k, p - 1)) * a : cplx(0.0, kpow(k, p)) * b;
  });
}

}  // namespace twolayer
