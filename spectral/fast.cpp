#include "spectral/fast.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace twolayer {
namespace {

constexpr int kMaxLog2 = 30;

// Tables of one transform size: the bit-reversal pairs to exchange and, for every butterfly
// stage of half-length h, the twiddles exp(+i pi j / h), j = 0..h-1, stored contiguously at
// offset h (so stage h reads entries h .. 2h-1).
struct Plan {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps;
  std::vector<double> tw_re;
  std::vector<double> tw_im;
};

Plan build_plan(int M) {
  const std::uint32_t n = 1u << M;
  Plan plan;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t r = 0;
    for (int b = 0; b < M; ++b) r |= ((i >> b) & 1u) << (M - 1 - b);
    if (i < r) plan.swaps.emplace_back(i, r);
  }
  plan.tw_re.assign(n, 0.0);
  plan.tw_im.assign(n, 0.0);
  for (std::uint32_t h = 1; h < n; h <<= 1) {
    for (std::uint32_t j = 0; j < h; ++j) {
      // Each factor from its own angle: no error accumulates from one twiddle to the next.
      const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
      plan.tw_re[h + j] = std::cos(angle);
      plan.tw_im[h + j] = std::sin(angle);
    }
  }
  return plan;
}

const Plan& plan_for(int M) {
  static std::array<std::once_flag, kMaxLog2 + 1> once;
  static std::array<std::unique_ptr<const Plan>, kMaxLog2 + 1> plans;
  assert(M >= 0 && M <= kMaxLog2);
  std::call_once(once[static_cast<std::size_t>(M)],
                 [M] { plans[static_cast<std::size_t>(M)] = std::make_unique<const Plan>(build_plan(M)); });
  return *plans[static_cast<std::size_t>(M)];
}

}  // namespace

void prepare_transform(int M) { (void)plan_for(M); }

void FAST(std::span<cplx> A, int M, double DIR) {
  const std::size_t n = std::size_t{1} << M;
  assert(n <= A.size());
  const Plan& plan = plan_for(M);
  // std::complex<double> is layout-compatible with double[2].
  double* a = reinterpret_cast<double*>(A.data());

  for (const auto& [i, j] : plan.swaps) std::swap(A[i], A[j]);

  const double sign = DIR > 0.0 ? 1.0 : -1.0;
  for (std::size_t h = 1; h < n; h <<= 1) {
    const double* wr = plan.tw_re.data() + h;
    const double* wi = plan.tw_im.data() + h;
    for (std::size_t start = 0; start < n; start += 2 * h) {
      double* lo = a + 2 * start;
      double* hi = a + 2 * (start + h);
      for (std::size_t j = 0; j < h; ++j) {
        const double ur = wr[j];
        const double ui = sign * wi[j];
        const double xr = hi[2 * j];
        const double xi = hi[2 * j + 1];
        const double tr = xr * ur - xi * ui;
        const double ti = xr * ui + xi * ur;
        hi[2 * j] = lo[2 * j] - tr;
        hi[2 * j + 1] = lo[2 * j + 1] - ti;
        lo[2 * j] += tr;
        lo[2 * j + 1] += ti;
      }
    }
  }

  if (DIR != 1.0) {
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < 2 * n; ++i) a[i] *= scale;
  }
}

}  // namespace twolayer
