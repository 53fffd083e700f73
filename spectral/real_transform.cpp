#include "spectral/real_transform.hpp"

#include <array>
#include <cassert>
#include <cstring>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

// Below this size the plan of N points has no twiddled pass to take the factors from.
constexpr int kSmallestLog2 = 4;

// exp(-2 pi i p / N) for p = 0 .. N/4 - 1: the twiddle factors of the first pass of the plan of
// N points, whose sub-transforms have length N (spectral/fast_plan.hpp).
struct Twiddles {
  const double* re;
  const double* im;
};
Twiddles quarter_twiddles(const FourierTransform& T) {
  const fast_detail::Plan& plan = T.plan(T.log2n());
  assert(!plan.passes.empty() && plan.passes.front().quarter == plan.n / 4);
  return {plan.passes.front().twiddles.re[0], plan.passes.front().twiddles.im[0]};
}

// Synthesis, before the half-length transform: for k = begin .. end-1 (< N/2),
//   Z(k) = (X(k) + X(k + N/2)) + i w(k) (X(k) - X(k + N/2)),   w(k) = exp(+2 pi i k / N),
// with w(k - begin) = (a, sign b) from the table: (t.re, -t.im) in the first quarter (w is the
// conjugate of t) and (t.im, t.re) in the second (w is i times the conjugate of t(k - N/4)).
// Complex arrays as interleaved doubles; Xh holds X(k + N/2) at 2k.
TWOLAYER_VECTOR_CLONES void synthesis_modes(int begin, int end, const double* a, const double* b, double sign,
                                            const double* X, const double* Xh, double* __restrict Z) {
  for (int k = begin; k < end; ++k) {
    const double wr = a[k - begin], wi = sign * b[k - begin];
    const double sr = X[2 * k] + Xh[2 * k], si = X[2 * k + 1] + Xh[2 * k + 1];
    const double dr = X[2 * k] - Xh[2 * k], di = X[2 * k + 1] - Xh[2 * k + 1];
    // i w d = i (wr dr - wi di) - (wr di + wi dr)
    Z[2 * k] = sr - (wr * di + wi * dr);
    Z[2 * k + 1] = si + (wr * dr - wi * di);
  }
}

// Analysis, after the half-length transform Z (scaled by 2/N): for k = 1 .. N/4 - 1,
//   X(k) = (Z(k) + conj Z(N/2 - k))/4 - i t(k) (Z(k) - conj Z(N/2 - k))/4,   t(k) = exp(-2 pi i k / N),
// Z(N/2 - k) read as Z_end[-2k] from Z_end = Z + N (interleaved doubles).
TWOLAYER_VECTOR_CLONES void analysis_modes(int kmax, const double* Z, const double* Z_end, const double* tr,
                                           const double* ti, double* __restrict X) {
  for (int k = 1; k < kmax; ++k) {
    const double zr = Z[2 * k], zi = Z[2 * k + 1], mr = Z_end[-2 * k], mi = -Z_end[-2 * k + 1];
    const double sr = zr + mr, si = zi + mi;  // Z(k) + conj Z(N/2 - k)
    const double dr = zr - mr, di = zi - mi;  // Z(k) - conj Z(N/2 - k)
    // -i t d = -i (tr dr - ti di) + (tr di + ti dr)
    X[2 * k] = 0.25 * (sr + (tr[k] * di + ti[k] * dr));
    X[2 * k + 1] = 0.25 * (si - (tr[k] * dr - ti[k] * di));
  }
}

// X(N - k) = conj X(k) for the negative kept wavenumbers, from X_end = X + 2N.
TWOLAYER_VECTOR_CLONES void conjugate_modes(int begin, int end, const double* X_end, double* __restrict X) {
  for (int i = begin; i < end; ++i) {
    X[2 * i] = X_end[-2 * i];
    X[2 * i + 1] = -X_end[-2 * i + 1];
  }
}

}  // namespace

void synthesise_real(const Params& P, FourierTransform& T, std::span<const cplx> X, std::span<double> GRID, std::span<cplx> WORK) {
  if (T.plane() != nullptr) {
    T.plane()->synthesise_real(X, GRID);
    return;
  }
  const int n = P.points();
  const int M = P.log2n();
  if (M < kSmallestLog2) {
    for (int i = 0; i < n; ++i) WORK[i] = X[i];
    FAST(T, WORK, +1.0);
    for (int j = 0; j < n; ++j) GRID[j] = WORK[j].real();
    return;
  }
  const Twiddles t = quarter_twiddles(T);
  const double* x = interleaved(X);
  const int half = n / 2, quarter = n / 4;
  synthesis_modes(0, quarter, t.re, t.im, -1.0, x, x + n, interleaved(WORK));
  synthesis_modes(quarter, half, t.im, t.re, +1.0, x, x + n, interleaved(WORK));
  T.run(WORK.first(static_cast<std::size_t>(half)), M - 1, +1.0);
  // z(j) = x(2j) + i x(2j+1): the grid values in order.
  std::memcpy(GRID.data(), WORK.data(), static_cast<std::size_t>(n) * sizeof(double));
}

void analyse_real(const Params& P, FourierTransform& T, std::span<double> GRID, std::span<cplx> X) {
  if (T.plane() != nullptr) {
    T.plane()->analyse_real(P, GRID, X);
    return;
  }
  const int n = P.points();
  const int M = P.log2n();
  if (M < kSmallestLog2) {
    std::array<cplx, std::size_t{1} << (kSmallestLog2 - 1)> work{};
    for (int j = 0; j < n; ++j) work[static_cast<std::size_t>(j)] = GRID[static_cast<std::size_t>(j)];
    T.run(work, M, -1.0);
    for_each_kept(P, [&](int i) { X[i] = work[static_cast<std::size_t>(i)]; });
    return;
  }
  // The grid values taken two at a time as N/2 complex values, transformed in place.
  const std::span<cplx> Z(reinterpret_cast<cplx*>(GRID.data()), static_cast<std::size_t>(n / 2));
  T.run(Z, M - 1, -1.0);
  const Twiddles t = quarter_twiddles(T);
  const int quarter = n / 4;
  const double* z = interleaved(std::span<const cplx>(Z));
  double* x = interleaved(X);
  analysis_modes(quarter, z, z + n, t.re, t.im, x);
  // k = 0: Z(N/2) is Z(0), t = 1; k = N/4: Z(N/4) pairs with itself, t = -i.
  X[0] = 0.5 * Z[0].real() + 0.5 * Z[0].imag();
  X[quarter] = 0.5 * std::conj(Z[quarter]);
  for_each_kept_range(P, [&](int begin, int end) {
    if (begin > 0) conjugate_modes(begin, end, x + 2 * n, x);
  });
}

}  // namespace twolayer
