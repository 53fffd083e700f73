#include <algorithm>
#include <span>

#include "bvp/bvp.hpp"
#include "bvp/series_terms.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// The summand of power p of a series, a multiple of one amplitude of order J - p:
//   k^d times B (use_b) or A, times i when asked.
struct Summand {
  int d;
  bool use_b;
  bool times_i;
};

// The Taylor series of a potential condition on a displaced boundary, moved to the still level:
//   DATUM = sign * sum_{p=1}^{J-1} e^p/p! * [spectrum summand(p) of order J-p],
// each product formed on the grid (the summands synthesised two to a transform) and the sum
// analysed once. With mean_b, the mean mode's first derivative is B itself (see BVPPHIU).
template <class SummandOf>
void dirichlet_series(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int J,
                      const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws,
                      double sign, SummandOf summand_of, bool mean_b = false) {
  ScratchFrame frame(ws);
  const auto SUM = frame.take();
  const auto grid = series::first_real_grid(SUM, P.points());
  std::fill(grid.begin(), grid.end(), 0.0);
  {
    series::GridProducts products(P, ELEVPOW, ws);
    double fac = 1.0;
    for (int p = 1; p <= J - 1; ++p) {
      fac /= p;
      const Summand s = summand_of(p);
      const auto a = COEF.A.column(J - p);
      const auto b = COEF.B.column(J - p);
      series::scaled_modes(P, fac, s.d, s.times_i, WKTAB.k, s.use_b ? b : a, products.term());
      if (mean_b && p == 1) products.term()[0] = fac * b[0];
      products.add(grid, p, sign);
    }
    products.finish();
  }
  series::analyse_into(P, ws.fft, grid, DATUM);
}

// d^p/dz^p: k^p A for even p, k^p B for odd p.
Summand z_derivative(int p) { return {p, p % 2 == 1, false}; }

}  // namespace

void BVPPSI(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD,
            const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws) {
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEF, DATUM, ws, -1.0, z_derivative);
}

void BVPPHIU(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD,
             const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws) {
  // The mean mode of B is read as the slope of a part linear in s, whose first derivative is B
  // itself. The modal solver never produces such a part (its CSB of mode 0 is 0), so this only
  // matters for pairs built elsewhere.
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEF, DATUM, ws, -1.0, z_derivative, true);
}

void BVPPHILZ(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD,
              const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws) {
  // i k^(p-1) A for even p, i k^p B for odd p: an x-derivative of the odd z-derivatives.
  dirichlet_series(P, WKTAB, ELEVPOW, JORD, COEF, DATUM, ws, +1.0, [](int p) {
    return p % 2 == 0 ? Summand{p - 1, false, true} : Summand{p, true, true};
  });
}

}  // namespace twolayer
