#include "spectral/fast_execute.hpp"

#include <cassert>

#include "spectral/fast_passes.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TWOLAYER_FAST_HAS_AVX2_VARIANT 1
#include "spectral/fast_first_pass_avx2.hpp"
#endif

namespace twolayer::fast_detail {
namespace {

// The same passes compiled twice: for any x86-64 (SSE2), and for processors with AVX2 and FMA,
// chosen at run time so that the binary runs everywhere and uses the wider registers where they
// exist.

struct PortableFirstPass {
  static void run(std::size_t m, const double* a, double sign, const Radix4Twiddles& w, double* yr, double* yi) {
    first_radix4_butterflies(m, a, sign, w, yr, yi);
  }
};

void run_transform_portable(const Plan& plan, double* a, double sign, double scale) {
  run_transform<PortableFirstPass>(plan, a, sign, scale);
}

#ifdef TWOLAYER_FAST_HAS_AVX2_VARIANT
struct Avx2FirstPass {
  __attribute__((target("avx2,fma"))) static void run(std::size_t m, const double* a, double sign,
                                                      const Radix4Twiddles& w, double* yr, double* yi) {
    if (m % 4 == 0) {
      avx2::first_radix4_butterflies(m, a, sign, w, yr, yi);
    } else {  // N = 8
      first_radix4_butterflies(m, a, sign, w, yr, yi);
    }
  }
};

__attribute__((target("avx2,fma"))) void run_transform_avx2(const Plan& plan, double* a, double sign, double scale) {
  run_transform<Avx2FirstPass>(plan, a, sign, scale);
}
#endif

}  // namespace

std::vector<Variant> available_variants() {
  std::vector<Variant> variants{{"portable", run_transform_portable}};
#ifdef TWOLAYER_FAST_HAS_AVX2_VARIANT
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) variants.push_back({"avx2", run_transform_avx2});
#endif
  return variants;
}

}  // namespace twolayer::fast_detail
