#include "spectral/fast_plan.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <new>
#include <numbers>

namespace twolayer::fast_detail {
namespace {

constexpr std::align_val_t kAlignment{64};

}  // namespace

AlignedDoubles::AlignedDoubles(std::size_t count)
    : data_(static_cast<double*>(::operator new(std::max<std::size_t>(count, 1) * sizeof(double), kAlignment))) {}

void AlignedDoubles::Free::operator()(double* p) const { ::operator delete(p, kAlignment); }

namespace {

// The length of the sub-transforms left to the last pass, which needs no twiddle: 4 when log2 N
// is even, 2 when it is odd, 1 for N = 1 (no pass at all).
std::size_t last_radix_of(int M) {
  if (M == 0) return 1;
  return M % 2 == 0 ? 4 : 2;
}

// Sub-transform lengths of the twiddled radix-4 passes: N, N/4, ... down to the last pass.
std::vector<std::size_t> twiddled_lengths(std::size_t n, std::size_t last_radix) {
  std::vector<std::size_t> lengths;
  for (std::size_t l = n; l > last_radix; l /= 4) lengths.push_back(l);
  return lengths;
}

std::size_t twiddle_count(std::size_t n, std::size_t last_radix) {
  std::size_t count = 0;
  for (std::size_t l : twiddled_lengths(n, last_radix)) count += 6 * (l / 4);
  return count;
}

}  // namespace

Plan::Plan(int M)
    : n(std::size_t{1} << M),
      last_radix(last_radix_of(M)),
      twiddle_store(twiddle_count(n, last_radix)),
      work(4 * n),
      buffer{work.data(), work.data() + 2 * n} {
  double* next = twiddle_store.data();
  std::size_t stride = 1;
  for (std::size_t l : twiddled_lengths(n, last_radix)) {
    Radix4Pass pass{l / 4, stride, {}};
    for (std::size_t j = 1; j <= 3; ++j) {
      double* re = next;
      double* im = next + pass.quarter;
      next += 2 * pass.quarter;
      for (std::size_t p = 0; p < pass.quarter; ++p) {
        // Each factor from its own angle, in extended precision and rounded once: the tables
        // hold exp(-2 pi i j p / l) to half an ulp, and no error accumulates along them.
        const long double angle = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(j * p) /
                                  static_cast<long double>(l);
        re[p] = static_cast<double>(std::cos(angle));
        im[p] = static_cast<double>(-std::sin(angle));
      }
      pass.twiddles.re[j - 1] = re;
      pass.twiddles.im[j - 1] = im;
    }
    passes.push_back(pass);
    stride *= 4;
  }
}

}  // namespace twolayer::fast_detail
