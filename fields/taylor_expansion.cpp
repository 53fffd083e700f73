#include "fields/taylor_expansion.hpp"

#include <algorithm>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// k^d for an integer-valued k, sign included; exact for the wavenumbers and orders in use.
double integer_power(double k, int d) {
  double r = 1.0;
  for (int i = 0; i < d; ++i) r *= k;
  return r;
}

}  // namespace

void expand_about_level(const Params& P, LevelModes modes, int s, Columns<const cplx> A, Columns<const cplx> B,
                        Columns<const double> POWERS, Columns<const double> WKTAB, std::span<cplx> F,
                        Scratch& scratch) {
  const int n = P.points();
  const int M = P.order();
  const int log2n = P.log2n();

  ScratchFrame frame(scratch);
  const std::span<cplx> sum = frame.take().first(static_cast<std::size_t>(n));  // grid values of the series
  const std::span<cplx> even = frame.take().first(static_cast<std::size_t>(n));
  const std::span<cplx> odd = frame.take().first(static_cast<std::size_t>(n));
  const std::span<cplx> term = frame.take().first(static_cast<std::size_t>(n));

  std::fill(sum.begin(), sum.end(), cplx{});
  for (int J = 1; J <= M; ++J) {
    modes(P, WKTAB, A.column(J), B.column(J), even, odd);
    double weight = 1.0;  // 1/L!
    for (int L = 0; L <= M - J; ++L) {
      if (L > 0) weight /= L;
      const int d = L + s;
      const std::span<const cplx> family = d % 2 == 0 ? even : odd;
      for_each_kept(P, [&](int i) { term[i] = weight * integer_power(wavenumber(P, i), d) * family[i]; });
      clear_band(P, term);
      FAST(term, log2n, 1.0);
      // Only the real part of a synthesised term is a physical (real) field value.
      if (L == 0) {
        for (int i = 0; i < n; ++i) sum[i] += term[i].real();
      } else {
        const std::span<const double> power = POWERS.column(L);
        for (int i = 0; i < n; ++i) sum[i] += term[i].real() * power[i];
      }
    }
  }

  FAST(sum, log2n, -1.0);
  for_each_kept(P, [&](int i) { F[i] = sum[i]; });
  clear_band(P, F);
}

}  // namespace twolayer
