#include "spectral/fast.hpp"

#include "spectral/fast_execute.hpp"
#include "spectral/fast_plan.hpp"

namespace twolayer {

void prepare_transform(int M) { (void)fast_detail::plan_for(M); }

void FAST(std::span<cplx> A, int M, double DIR) {
  // The widest variant this processor runs, chosen on the first call.
  static const fast_detail::Executor execute = fast_detail::available_variants().back().execute;
  fast_detail::transform_with(execute, A, M, DIR);
}

}  // namespace twolayer
