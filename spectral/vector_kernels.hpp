#pragma once
// Kernels: the loops over the spectrum or the grid that the compiler vectorises.
//
// TWOLAYER_VECTOR_CLONES before the function that holds such a loop compiles it three times, for
// AVX-512, for AVX2 and for any x86-64, and the first call picks the widest variant the processor
// runs: the binary runs everywhere and uses the wider registers where they exist. The wider
// variants may fuse a multiply and an add, so the variants can differ in the last bit of a result.
//
// A kernel takes its arrays as raw pointers, the written ones restrict (the compiler must know
// that they overlap nothing to vectorise without run-time checks), and complex arrays as
// interleaved doubles, the real part of element i at 2i and its imaginary part at 2i+1.

#include <complex>
#include <span>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TWOLAYER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define TWOLAYER_VECTOR_CLONES
#endif

namespace twolayer {

// A complex array as its interleaved doubles (std::complex<double> is layout-compatible with
// double[2]).
inline double* interleaved(std::span<std::complex<double>> a) { return reinterpret_cast<double*>(a.data()); }
inline const double* interleaved(std::span<const std::complex<double>> a) {
  return reinterpret_cast<const double*>(a.data());
}

// k^d for 0 <= d < 64 by binary powering in a fixed number of steps, so that a loop calling it
// vectorises; exact for an integer k while k^d stays below 2^53 (a square not needed for d may
// overflow, and is not used).
inline double integer_power(double k, int d) {
  double result = 1.0;
  double square = k;
  for (int bit = 0; bit < 6; ++bit) {
    result = ((d >> bit) & 1) != 0 ? result * square : result;
    square *= square;
  }
  return result;
}

}  // namespace twolayer
