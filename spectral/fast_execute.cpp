#include "spectral/fast_execute.hpp"

#include "spectral/fast_passes.hpp"

namespace twolayer::fast_detail {
namespace {

// The same passes compiled twice: for any x86-64 (SSE2), and for processors with AVX2 and FMA,
// chosen at run time so that the binary runs everywhere and uses the wider registers where they
// exist.
void run_transform_baseline(const Plan& plan, double* a, double sign, double scale) {
  run_transform(plan, a, sign, scale);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TWOLAYER_FAST_HAS_AVX2_VARIANT 1
__attribute__((target("avx2,fma"))) void run_transform_avx2(const Plan& plan, double* a, double sign, double scale) {
  run_transform(plan, a, sign, scale);
}
#endif

}  // namespace

Executor select_executor() {
#ifdef TWOLAYER_FAST_HAS_AVX2_VARIANT
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return run_transform_avx2;
#endif
  return run_transform_baseline;
}

}  // namespace twolayer::fast_detail
