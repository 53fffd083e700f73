#include "spectral/fast.hpp"

#include <cassert>

#include "spectral/fast_execute.hpp"
#include "spectral/fast_plan.hpp"

namespace twolayer {

void prepare_transform(int M) { (void)fast_detail::plan_for(M); }

void FAST(std::span<cplx> A, int M, double DIR) {
  static const fast_detail::Executor execute = fast_detail::select_executor();
  const fast_detail::Plan& plan = fast_detail::plan_for(M);
  assert(plan.n <= A.size());
  // std::complex<double> is layout-compatible with double[2].
  double* a = reinterpret_cast<double*>(A.data());
  // The passes compute the analysis sum; the synthesis is its conjugate on conjugated input.
  const double sign = DIR > 0.0 ? -1.0 : 1.0;
  const double scale = DIR != 1.0 ? 1.0 / static_cast<double>(plan.n) : 1.0;
  execute(plan, a, sign, scale);
}

}  // namespace twolayer
