#include "spectral/real_pairs.hpp"

#include <cassert>
#include <cstring>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

// The two halves of W(k) = A(k) + i B(k) for Hermitian A and B:
//   A(k) = (W(k) + conj W(-k)) / 2,   B(k) = (W(k) - conj W(-k)) / 2i.
struct Halves {
  cplx a, b;
};
inline Halves split(cplx w, cplx w_mirror) {
  const double sr = 0.5 * (w.real() + w_mirror.real()), si = 0.5 * (w.imag() - w_mirror.imag());
  const double dr = 0.5 * (w.real() - w_mirror.real()), di = 0.5 * (w.imag() + w_mirror.imag());
  return {cplx(sr, si), cplx(di, -dr)};
}

// The kernels below visit modes begin .. end-1 of a kept range (not the mean, its own mirror),
// complex arrays as interleaved doubles; the mirror of element i, wavenumber -k, is element N - i,
// reached as X_end[-2i] from X_end = X + 2N (the compiler vectorises such reversed reads, not
// reversed writes, so each half of the spectrum is written in its own ascending pass).

TWOLAYER_VECTOR_CLONES void hermitian_modes(int begin, int end, const double* X, const double* X_end,
                                            double* __restrict H) {
  for (int i = begin; i < end; ++i) {
    H[2 * i] = 0.5 * (X[2 * i] + X_end[-2 * i]);
    H[2 * i + 1] = 0.5 * (X[2 * i + 1] - X_end[-2 * i + 1]);
  }
}

// A (+)= the Hermitian half of W, B (+)= the anti-Hermitian half divided by i.
TWOLAYER_VECTOR_CLONES void split_modes(int begin, int end, bool adding, const double* W, const double* W_end,
                                        double* __restrict A, double* __restrict B) {
  if (adding) {
    for (int i = begin; i < end; ++i) {
      const double wr = W[2 * i], wi = W[2 * i + 1], mr = W_end[-2 * i], mi = W_end[-2 * i + 1];
      A[2 * i] += 0.5 * (wr + mr);
      A[2 * i + 1] += 0.5 * (wi - mi);
      B[2 * i] += 0.5 * (wi + mi);
      B[2 * i + 1] -= 0.5 * (wr - mr);
    }
  } else {
    for (int i = begin; i < end; ++i) {
      const double wr = W[2 * i], wi = W[2 * i + 1], mr = W_end[-2 * i], mi = W_end[-2 * i + 1];
      A[2 * i] = 0.5 * (wr + mr);
      A[2 * i + 1] = 0.5 * (wi - mi);
      B[2 * i] = 0.5 * (wi + mi);
      B[2 * i + 1] = -0.5 * (wr - mr);
    }
  }
}

// Calls f(begin, end) for the kept ranges without the mean.
template <class F>
void for_each_kept_range_but_mean(const Params& P, F&& f) {
  for_each_kept_range(P, [&](int begin, int end) { f(begin == 0 ? 1 : begin, end); });
}

TWOLAYER_VECTOR_CLONES void pack_pair(int n, const double* A, const double* B, double* __restrict W) {
  for (int i = 0; i < n; ++i) {
    W[2 * i] = A[2 * i] - B[2 * i + 1];
    W[2 * i + 1] = A[2 * i + 1] + B[2 * i];
  }
}

}  // namespace

void hermitian_part(const Params& P, std::span<const cplx> X, std::span<cplx> H) {
  assert(X.data() != H.data());
  const double* x = interleaved(X);
  for_each_kept_range_but_mean(
      P, [&](int begin, int end) { hermitian_modes(begin, end, x, x + 2 * P.points(), interleaved(H)); });
  H[0] = X[0].real();
  clear_band(P, H);
}

void synthesise_pair(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<cplx> WORK) {
  if (WORK.data() == A.data() || WORK.data() == B.data()) {
    // In place: the same sums, element by element.
    const int n = P.points();
    for (int i = 0; i < n; ++i) WORK[i] = cplx(A[i].real() - B[i].imag(), A[i].imag() + B[i].real());
  } else {
    pack_pair(P.points(), interleaved(A), interleaved(B), interleaved(WORK));
  }
  FAST(WORK, P.log2n(), +1.0);
}

void analyse_pair(const Params& P, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B) {
  FAST(WORK, P.log2n(), -1.0);
  const double* w = interleaved(WORK);
  for_each_kept_range_but_mean(P, [&](int begin, int end) {
    split_modes(begin, end, false, w, w + 2 * P.points(), interleaved(A), interleaved(B));
  });
  A[0] = WORK[0].real();
  B[0] = WORK[0].imag();
}

void analyse_pair_adding(const Params& P, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B) {
  FAST(WORK, P.log2n(), -1.0);
  const double* w = interleaved(WORK);
  for_each_kept_range_but_mean(P, [&](int begin, int end) {
    split_modes(begin, end, true, w, w + 2 * P.points(), interleaved(A), interleaved(B));
  });
  A[0] += WORK[0].real();
  B[0] += WORK[0].imag();
}

void synthesise_pair_into_first(const Params& P, std::span<cplx> A, std::span<const cplx> B) {
  const int n = P.points();
  for (int i = 0; i < n; ++i) A[i] = cplx(A[i].real() - B[i].imag(), A[i].imag() + B[i].real());
  FAST(A, P.log2n(), +1.0);
}

void analyse_pair_from_first(const Params& P, std::span<cplx> A, std::span<cplx> B) {
  FAST(A, P.log2n(), -1.0);
  // Each pair (k, -k) of A is read before either is written.
  for (int i = 0; i <= last_positive(P); ++i) {
    const int m = mirror_index(P, i);
    const Halves h = split(A[i], A[m]);
    const Halves h_mirror = split(A[m], A[i]);
    A[i] = h.a;
    B[i] = h.b;
    A[m] = h_mirror.a;
    B[m] = h_mirror.b;
  }
  clear_band(P, A);
  clear_band(P, B);
}

}  // namespace twolayer
