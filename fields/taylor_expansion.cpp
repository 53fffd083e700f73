#include "fields/taylor_expansion.hpp"

#include <algorithm>

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"
#include "spectral/real_transform.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

// T(i) = weight k^d family(i), or T(i) += ..., over modes begin .. end-1 (k the signed
// wavenumber, integer valued, so its powers are exact for the wavenumbers and orders in use).
TWOLAYER_VECTOR_CLONES void add_scaled_modes(int begin, int end, bool first, double weight, int d, const double* k,
                                             const double* family, double* __restrict T) {
  if (first) {
    for (int i = begin; i < end; ++i) {
      const double factor = weight * integer_power(k[i], d);
      T[2 * i] = factor * family[2 * i];
      T[2 * i + 1] = factor * family[2 * i + 1];
    }
  } else {
    for (int i = begin; i < end; ++i) {
      const double factor = weight * integer_power(k[i], d);
      T[2 * i] += factor * family[2 * i];
      T[2 * i + 1] += factor * family[2 * i + 1];
    }
  }
}

// sum(j) += a(j).re * power(j) (+ a(j).im * next_power(j)): the grid products of a synthesised
// pair of terms with their powers of the displacement.
TWOLAYER_VECTOR_CLONES void add_products(int n, const double* a, const double* power, const double* next_power,
                                         double* __restrict sum) {
  if (next_power == nullptr) {
    for (int j = 0; j < n; ++j) sum[j] += a[2 * j] * power[j];
  } else {
    for (int j = 0; j < n; ++j) sum[j] += a[2 * j] * power[j] + a[2 * j + 1] * next_power[j];
  }
}

}  // namespace

// The series is regrouped by the power L of the displacement: every order J <= M - L contributes
// to the term of power L, whose spectrum
//   T_L = 1/L! sum_{J=1}^{M-L} k^(L+s) [even or odd amplitude of order J]
// is summed in spectral space before any transform. Only the real part of each synthesised term
// is a physical field value, so each T_L is replaced by its Hermitian part, whose synthesis is
// exactly that real part. Then:
// - the term of power 0 needs no grid product: its contribution to the result is its Hermitian
//   part itself (at order 1 this is the whole evaluation, and no transform is made);
// - the terms of powers 1 .. M-1, real fields, are synthesised two at a time, multiplied on the
//   grid by their powers of the displacement, summed and analysed once (a real field alone: half
//   a transform).
void expand_about_level(const Params& P, const WavenumberTable& WKTAB, LevelModes modes, int s, const ModePair& AB,
                        Columns<const double> POWERS, std::span<cplx> F, Workspace& ws) {
  const int n = P.points();
  const int M = P.order();
  const double* k = WKTAB.k.data();

  ScratchFrame frame(ws);
  const std::span<cplx> even = frame.take();
  const std::span<cplx> odd = frame.take();
  const std::span<cplx> term = frame.take();

  // T = T_L on the kept elements; its band is left as it is.
  const auto term_of_power = [&](int L, std::span<cplx> T) {
    double weight = 1.0;  // 1/L!
    for (int q = 2; q <= L; ++q) weight /= q;
    const int d = L + s;
    const std::span<const cplx> family = d % 2 == 0 ? even : odd;
    for (int J = 1; J <= M - L; ++J) {
      modes(P, WKTAB, AB.A.column(J), AB.B.column(J), even, odd);
      for_each_kept_range(P, [&](int begin, int end) {
        add_scaled_modes(begin, end, J == 1, weight, d, k, interleaved(family), interleaved(T));
      });
    }
  };

  term_of_power(0, term);
  hermitian_part(P, term, F);
  if (M == 1) return;

  const std::span<cplx> first = frame.take();
  const std::span<cplx> second = frame.take();
  const std::span<cplx> grid = frame.take();
  // The sum of the grid products, a real field: N doubles in a work array.
  const std::span<double> sum(reinterpret_cast<double*>(frame.take().data()), static_cast<std::size_t>(n));
  std::fill(sum.begin(), sum.end(), 0.0);
  for (int L = 1; L <= M - 1; L += 2) {
    const bool pair = L + 1 <= M - 1;
    term_of_power(L, first);
    if (pair) {
      term_of_power(L + 1, second);
    } else {
      std::fill(second.begin(), second.begin() + n, cplx{});
    }
    synthesise_real_parts(P, ws.fft, first, second, grid);
    add_products(n, interleaved(grid), POWERS.column(L).data(), pair ? POWERS.column(L + 1).data() : nullptr,
                 sum.data());
  }

  // Its spectrum through a transform of half the length (into `first`, free again).
  analyse_real(P, ws.fft, sum, first);
  for_each_kept(P, [&](int i) { F[i] += first[i]; });
}

}  // namespace twolayer
