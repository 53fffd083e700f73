/*
 * Plans a power-of-two complex transform at full and at half length and runs it through the chosen
 * executor, turning DIR into a pass sign and a scale. The default executor is the last variant
 * listed, which is the AVX2 one when the processor supports it. The Params constructor adds a
 * plane transform that transform() prefers.
 */
#include "spectral/fast.hpp"

#include <cassert>

namespace twolayer {

FourierTransform::FourierTransform(int M) : FourierTransform(M, fast_detail::available_variants().back().execute) {}

FourierTransform::FourierTransform(int M, fast_detail::Executor execute)
    : M_(M),
      execute_(execute),
      full_(std::make_unique<fast_detail::Plan>(M)),
      half_(M >= 1 ? std::make_unique<fast_detail::Plan>(M - 1) : nullptr) {
  assert(M >= 0 && M <= fast_detail::kMaxLog2);
}

FourierTransform::FourierTransform(const Params& P) : FourierTransform(P.log2n()) {
  if (P.plane()) {
    plane_ = std::make_unique<PlaneTransform>(P.points_x(), P.points_y(), P.THREADS);
    plane_params_ = P;
  }
}

const fast_detail::Plan& FourierTransform::plan(int L) const {
  assert(L == M_ || (L == M_ - 1 && half_));
  return L == M_ ? *full_ : *half_;
}

void FourierTransform::run(std::span<cplx> A, int L, double DIR) {
  const fast_detail::Plan& p = plan(L);
  assert(p.n <= A.size());
  // std::complex<double> is layout-compatible with double[2].
  double* a = reinterpret_cast<double*>(A.data());
  // The passes compute the analysis sum; the synthesis is its conjugate on conjugated input.
  const double sign = DIR > 0.0 ? -1.0 : 1.0;
  // Any DIR other than exactly +1.0 scales by 1/n: with n = 1024 and DIR -1, each result is
  // multiplied by 1/1024.
  const double scale = DIR != 1.0 ? 1.0 / static_cast<double>(p.n) : 1.0;
  execute_(p, a, sign, scale);
}

}  // namespace twolayer
