#include "evolution/grid_steps.hpp"

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer::evolution {

namespace {

TWOLAYER_VECTOR_CLONES void multiply_by_ik(int begin, int end, const double* k, const double* c,
                                           double* __restrict slope) {
  for (int i = begin; i < end; ++i) {
    slope[2 * i] = -k[i] * c[2 * i + 1];
    slope[2 * i + 1] = k[i] * c[2 * i];
  }
}

}  // namespace

void slope_spectrum(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> slope) {
  for_each_kept_range(
      P, [&](int begin, int end) { multiply_by_ik(begin, end, k.data(), interleaved(c), interleaved(slope)); });
  clear_band(P, slope);
}

void truncate_pair_on_grid(const Params& P, std::span<cplx> PAIR) {
  FAST(PAIR, P.log2n(), -1.0);
  clear_band(P, PAIR);
  FAST(PAIR, P.log2n(), +1.0);
}

}  // namespace twolayer::evolution
