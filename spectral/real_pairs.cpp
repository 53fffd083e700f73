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
//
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

// Calls f(begin, end, reflect, first_half) for the runs of kept elements other than the mean; the
// mirror of element i (wavenumber -k) is element reflect - i, reached as X_end[-2i] from
// X_end = X + 2 reflect. first_half marks the runs whose mirrors lie in the runs without it (so a
// pass over the first half may write in place what the second half reads afterwards). On a single
// row these are the runs 1 .. N/4 (first half) and 3N/4 .. N-1, reflect = N. On a plane grid the
// first column of each kept row but row 0 is a run of its own, its mirror the first column of
// the mirror row.
template <class F>
void for_each_mirrored_range(const Params& P, F&& f) {
  const int nx = P.points_x();
  for_each_kept_row(P, [&](int r, int mirror) {
    const int b = r * nx, mb = mirror * nx;
    if (r != 0) f(b, b + 1, b + mb, r <= P.kmax_y());
    f(b + 1, b + last_positive(P) + 1, b + mb + nx, true);
    f(b + first_negative(P), b + nx, b + mb + nx, false);
  });
}

// B = the anti-Hermitian half of W divided by i (the second field of the pair), alone.
TWOLAYER_VECTOR_CLONES void second_of_pair_modes(int begin, int end, const double* W, const double* W_end,
                                                 double* __restrict B) {
  for (int i = begin; i < end; ++i) {
    B[2 * i] = 0.5 * (W[2 * i + 1] + W_end[-2 * i + 1]);
    B[2 * i + 1] = -0.5 * (W[2 * i] - W_end[-2 * i]);
  }
}

// A = its own Hermitian part over modes begin .. end-1 of the non-negative wavenumbers, in place:
// each element reads its mirror in the other half, which this pass does not write.
TWOLAYER_VECTOR_CLONES void hermitian_in_place(int begin, int end, const double* A_end, double* __restrict A) {
  for (int i = begin; i < end; ++i) {
    A[2 * i] = 0.5 * (A[2 * i] + A_end[-2 * i]);
    A[2 * i + 1] = 0.5 * (A[2 * i + 1] - A_end[-2 * i + 1]);
  }
}

// A(i) = conj A(N - i) over modes begin .. end-1 of the negative wavenumbers.
TWOLAYER_VECTOR_CLONES void conjugates_in_place(int begin, int end, const double* A_end, double* __restrict A) {
  for (int i = begin; i < end; ++i) {
    A[2 * i] = A_end[-2 * i];
    A[2 * i + 1] = -A_end[-2 * i + 1];
  }
}

// A = A + i B (every element).
TWOLAYER_VECTOR_CLONES void pack_into_first(int n, const double* B, double* __restrict A) {
  for (int i = 0; i < n; ++i) {
    A[2 * i] -= B[2 * i + 1];
    A[2 * i + 1] += B[2 * i];
  }
}

// W = H1 + i H2 over modes begin .. end-1, H1 and H2 the Hermitian parts of X1 and X2: the
// arithmetic of hermitian_modes and pack_pair in one pass.
TWOLAYER_VECTOR_CLONES void real_parts_modes(int begin, int end, const double* X1, const double* X1_end,
                                             const double* X2, const double* X2_end, double* __restrict W) {
  for (int i = begin; i < end; ++i) {
    const double h1r = 0.5 * (X1[2 * i] + X1_end[-2 * i]);
    const double h1i = 0.5 * (X1[2 * i + 1] - X1_end[-2 * i + 1]);
    const double h2r = 0.5 * (X2[2 * i] + X2_end[-2 * i]);
    const double h2i = 0.5 * (X2[2 * i + 1] - X2_end[-2 * i + 1]);
    W[2 * i] = h1r - h2i;
    W[2 * i + 1] = h1i + h2r;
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
  const double* x = interleaved(X);
  for_each_mirrored_range(
      P, [&](int begin, int end, int reflect, bool) { hermitian_modes(begin, end, x, x + 2 * reflect, interleaved(H)); });
  H[0] = X[0].real();
  clear_band(P, H);
}

void synthesise_pair(const Params& P, FourierTransform& T, std::span<const cplx> A, std::span<const cplx> B, std::span<cplx> WORK) {
  if (WORK.data() == A.data() || WORK.data() == B.data()) {
    // In place: the same sums, element by element.
    const int n = P.points();
    for (int i = 0; i < n; ++i) WORK[i] = cplx(A[i].real() - B[i].imag(), A[i].imag() + B[i].real());
  } else {
    pack_pair(P.points(), interleaved(A), interleaved(B), interleaved(WORK));
  }
  FAST(T, WORK, +1.0);
}

void synthesise_real_parts(const Params& P, FourierTransform& T, std::span<const cplx> X1, std::span<const cplx> X2,
                           std::span<cplx> WORK) {
  assert(WORK.data() != X1.data() && WORK.data() != X2.data());
  const double* x1 = interleaved(X1);
  const double* x2 = interleaved(X2);
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool) {
    real_parts_modes(begin, end, x1, x1 + 2 * reflect, x2, x2 + 2 * reflect, interleaved(WORK));
  });
  WORK[0] = cplx(X1[0].real(), X2[0].real());
  clear_band(P, WORK);
  FAST(T, WORK, +1.0);
}

void analyse_pair(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B) {
  FAST(T, WORK, -1.0);
  const double* w = interleaved(WORK);
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool) {
    split_modes(begin, end, false, w, w + 2 * reflect, interleaved(A), interleaved(B));
  });
  A[0] = WORK[0].real();
  B[0] = WORK[0].imag();
}

void analyse_pair_adding(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B) {
  FAST(T, WORK, -1.0);
  const double* w = interleaved(WORK);
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool) {
    split_modes(begin, end, true, w, w + 2 * reflect, interleaved(A), interleaved(B));
  });
  A[0] += WORK[0].real();
  B[0] += WORK[0].imag();
}

void synthesise_pair_into_first(const Params& P, FourierTransform& T, std::span<cplx> A, std::span<const cplx> B) {
  pack_into_first(P.points(), interleaved(B), interleaved(A));
  FAST(T, A, +1.0);
}

void analyse_pair_from_first(const Params& P, FourierTransform& T, std::span<cplx> A, std::span<cplx> B) {
  FAST(T, A, -1.0);
  double* a = interleaved(A);
  // B from the pair while A still holds it; then A's Hermitian half, the non-negative wavenumbers
  // first (reading the negative ones), the negative ones as their conjugates.
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool) {
    second_of_pair_modes(begin, end, a, a + 2 * reflect, interleaved(B));
  });
  B[0] = A[0].imag();
  A[0] = A[0].real();
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool first_half) {
    if (first_half) hermitian_in_place(begin, end, a + 2 * reflect, a);
  });
  for_each_mirrored_range(P, [&](int begin, int end, int reflect, bool first_half) {
    if (!first_half) conjugates_in_place(begin, end, a + 2 * reflect, a);
  });
  clear_band(P, A);
  clear_band(P, B);
}

}  // namespace twolayer
