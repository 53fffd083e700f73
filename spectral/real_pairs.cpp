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

// The kernels below visit the wavenumbers k = 1 .. kmax together with -k, held at element n - k
// (interleaved doubles, see spectral/vector_kernels.hpp); the mean is done by the callers.

TWOLAYER_VECTOR_CLONES void hermitian_pairs(int kmax, int n, const double* X, double* __restrict H) {
  for (int k = 1; k <= kmax; ++k) {
    const int m = n - k;
    const double re = 0.5 * (X[2 * k] + X[2 * m]);
    const double im = 0.5 * (X[2 * k + 1] - X[2 * m + 1]);
    H[2 * k] = re;
    H[2 * k + 1] = im;
    H[2 * m] = re;
    H[2 * m + 1] = -im;
  }
}

// A (+)= the Hermitian half of W, B (+)= the anti-Hermitian half divided by i.
TWOLAYER_VECTOR_CLONES void split_pairs(int kmax, int n, bool adding, const double* W, double* __restrict A,
                                        double* __restrict B) {
  for (int k = 1; k <= kmax; ++k) {
    const int m = n - k;
    const double sr = 0.5 * (W[2 * k] + W[2 * m]), si = 0.5 * (W[2 * k + 1] - W[2 * m + 1]);
    const double dr = 0.5 * (W[2 * k] - W[2 * m]), di = 0.5 * (W[2 * k + 1] + W[2 * m + 1]);
    A[2 * k] = (adding ? A[2 * k] : 0.0) + sr;
    A[2 * k + 1] = (adding ? A[2 * k + 1] : 0.0) + si;
    A[2 * m] = (adding ? A[2 * m] : 0.0) + sr;
    A[2 * m + 1] = (adding ? A[2 * m + 1] : 0.0) - si;
    B[2 * k] = (adding ? B[2 * k] : 0.0) + di;
    B[2 * k + 1] = (adding ? B[2 * k + 1] : 0.0) - dr;
    B[2 * m] = (adding ? B[2 * m] : 0.0) + di;
    B[2 * m + 1] = (adding ? B[2 * m + 1] : 0.0) + dr;
  }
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
  hermitian_pairs(P.kmax(), P.points(), interleaved(X), interleaved(H));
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
  split_pairs(P.kmax(), P.points(), false, interleaved(WORK), interleaved(A), interleaved(B));
  A[0] = WORK[0].real();
  B[0] = WORK[0].imag();
}

void analyse_pair_adding(const Params& P, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B) {
  FAST(WORK, P.log2n(), -1.0);
  split_pairs(P.kmax(), P.points(), true, interleaved(WORK), interleaved(A), interleaved(B));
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
