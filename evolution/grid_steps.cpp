#include "evolution/grid_steps.hpp"

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer::evolution {

namespace {

// PAIR = fa(k) A + i fb(k) B over modes begin .. end-1 (interleaved doubles), with the factors
// of the packings: fa, fb in {i k and 0, 1 - k and 0, i k and -k, i k and 1}.
enum class Packing { slope, field_and_slope, two_slopes, slope_and_field };

TWOLAYER_VECTOR_CLONES void pack_modes(int begin, int end, Packing packing, const double* k, const double* A,
                                       const double* B, double* __restrict PAIR) {
  switch (packing) {
    case Packing::slope:  // (-k A.im, k A.re)
      for (int i = begin; i < end; ++i) {
        PAIR[2 * i] = -k[i] * A[2 * i + 1];
        PAIR[2 * i + 1] = k[i] * A[2 * i];
      }
      break;
    case Packing::field_and_slope:
      for (int i = begin; i < end; ++i) {
        PAIR[2 * i] = (1.0 - k[i]) * A[2 * i];
        PAIR[2 * i + 1] = (1.0 - k[i]) * A[2 * i + 1];
      }
      break;
    case Packing::two_slopes:  // (-k A.im - k B.re, k A.re - k B.im)
      for (int i = begin; i < end; ++i) {
        PAIR[2 * i] = -k[i] * A[2 * i + 1] - k[i] * B[2 * i];
        PAIR[2 * i + 1] = k[i] * A[2 * i] - k[i] * B[2 * i + 1];
      }
      break;
    case Packing::slope_and_field:  // (-k A.im - B.im, k A.re + B.re)
      for (int i = begin; i < end; ++i) {
        PAIR[2 * i] = -k[i] * A[2 * i + 1] - B[2 * i + 1];
        PAIR[2 * i + 1] = k[i] * A[2 * i] + B[2 * i];
      }
      break;
  }
}

void pack(const Params& P, Packing packing, std::span<const cplx> A, std::span<const cplx> B, std::span<const double> k,
          std::span<cplx> PAIR) {
  for_each_kept_range(P, [&](int begin, int end) {
    pack_modes(begin, end, packing, k.data(), interleaved(A), interleaved(B), interleaved(PAIR));
  });
  clear_band(P, PAIR);
}

}  // namespace

void slope_spectrum(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> SLOPE) {
  pack(P, Packing::slope, c, c, k, SLOPE);
}

void field_and_slope(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> PAIR) {
  pack(P, Packing::field_and_slope, c, c, k, PAIR);
}

void two_slopes(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<const double> k,
                std::span<cplx> PAIR) {
  pack(P, Packing::two_slopes, A, B, k, PAIR);
}

void slope_and_field(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<const double> k,
                     std::span<cplx> PAIR) {
  pack(P, Packing::slope_and_field, A, B, k, PAIR);
}

void truncate_pair_on_grid(const Params& P, FourierTransform& T, std::span<cplx> PAIR) {
  FAST(T, PAIR, -1.0);
  clear_band(P, PAIR);
  FAST(T, PAIR, +1.0);
}

}  // namespace twolayer::evolution
