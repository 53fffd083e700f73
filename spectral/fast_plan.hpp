#pragma once
// The plan of one transform size: owned by a FourierTransform (spectral/fast.hpp), run by its kernels.
//
// The transform is a self-sorting (Stockham) decimation in frequency: each pass takes the current
// sub-transforms of length l, held at stride s, and splits each into four of length l/4 held at
// stride 4s, so the last pass leaves the result in plain index order without a bit reversal.
// The passes work on split arrays (real parts and imaginary parts apart), which keeps every
// butterfly loop a loop over plain doubles that the compiler vectorises; the plan owns the two
// split work arrays the passes alternate between, and the twiddle factors of every pass.

#include <cstddef>
#include <memory>
#include <vector>

namespace twolayer::fast_detail {

// Doubles on 64-byte boundaries (a cache line, and a whole SIMD register of any width).
class AlignedDoubles {
 public:
  explicit AlignedDoubles(std::size_t count);
  double* data() const { return data_.get(); }

 private:
  struct Free {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], Free> data_;
};

// Twiddle factors of one radix-4 pass whose sub-transforms have length l = 4 * quarter:
// w^(j p) with w = exp(-2 pi i / l), for j = 1, 2, 3 and p = 0 .. quarter-1, each in its own
// contiguous array so that a pass reads them in order.
struct Radix4Twiddles {
  const double* re[3];
  const double* im[3];
};

// A radix-4 pass that multiplies by twiddles: sub-transforms of length 4 * quarter at stride
// `stride`.
struct Radix4Pass {
  std::size_t quarter;
  std::size_t stride;
  Radix4Twiddles twiddles;
};

// The largest size planned: 2^30 points.
inline constexpr int kMaxLog2 = 30;

struct Plan {
  explicit Plan(int M);

  std::size_t n;
  // The length of the sub-transforms of the last pass, which needs no twiddle: 4 when log2 N is
  // even, 2 when it is odd, 1 for N = 1 (no pass at all).
  std::size_t last_radix;
  // The passes with twiddles, in order (none for N <= 4); the last pass is not listed.
  std::vector<Radix4Pass> passes;
  AlignedDoubles twiddle_store;
  // The two split work arrays, real parts then imaginary parts: buffer[b] + k * n for k = 0, 1.
  AlignedDoubles work;
  double* buffer[2];
};


}  // namespace twolayer::fast_detail
