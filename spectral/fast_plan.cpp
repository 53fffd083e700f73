#include "spectral/fast_plan.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace twolayer::fast_detail {
namespace {

constexpr std::align_val_t kAlignment{64};
constexpr int kMaxLog2 = 30;

}  // namespace

AlignedDoubles::AlignedDoubles(std::size_t count)
    : data_(static_cast<double*>(::operator new(std::max<std::size_t>(count, 1) * sizeof(double), kAlignment))) {}

void AlignedDoubles::Free::operator()(double* p) const { ::operator delete(p, kAlignment); }

namespace {

// Sub-transform lengths of the twiddled radix-4 passes: N, N/4, ... while the length exceeds 4
// (or 2 when log2 N is odd: that last length is left to the final radix-2 pass).
std::vector<std::size_t> twiddled_lengths(std::size_t n) {
  std::vector<std::size_t> lengths;
  for (std::size_t l = n; l > 4; l /= 4) lengths.push_back(l);
  return lengths;
}

}  // namespace

Plan::Plan(int M)
    : n(std::size_t{1} << M),
      last_radix(M == 0 ? 1 : (M % 2 == 0 ? 4 : 2)),
      twiddle_store([this] {
        std::size_t count = 0;
        for (std::size_t l : twiddled_lengths(n)) count += 6 * (l / 4);
        return count;
      }()),
      work(4 * n) {
  buffer[0] = work.data();
  buffer[1] = work.data() + 2 * n;

  double* next = twiddle_store.data();
  std::size_t stride = 1;
  for (std::size_t l : twiddled_lengths(n)) {
    const std::size_t quarter = l / 4;
    Radix4Pass pass{quarter, stride, {}};
    for (std::size_t j = 1; j <= 3; ++j) {
      double* re = next;
      double* im = next + quarter;
      next += 2 * quarter;
      for (std::size_t p = 0; p < quarter; ++p) {
        // Each factor from its own angle, reduced exactly to j p mod l first: no error
        // accumulates from one twiddle to the next.
        const std::size_t turns = (j * p) % l;
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(turns) / static_cast<double>(l);
        re[p] = std::cos(angle);
        im[p] = -std::sin(angle);
      }
      pass.twiddles.re[j - 1] = re;
      pass.twiddles.im[j - 1] = im;
    }
    passes.push_back(pass);
    stride *= 4;
  }
}

const Plan& plan_for(int M) {
  static std::array<std::once_flag, kMaxLog2 + 1> once;
  static std::array<std::unique_ptr<const Plan>, kMaxLog2 + 1> plans;
  assert(M >= 0 && M <= kMaxLog2);
  const auto m = static_cast<std::size_t>(M);
  std::call_once(once[m], [M, m] { plans[m] = std::make_unique<const Plan>(M); });
  return *plans[m];
}

}  // namespace twolayer::fast_detail
