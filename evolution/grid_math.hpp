#pragma once
// Exponential, logarithm and hyperbolic sine for the loops over the grid that evaluate the forcing
// flow. They are inline and free of branches and library calls, so that the compiler turns a loop
// over the grid points into vector instructions; the library functions, called once per point,
// would cost as much as the transforms of a whole stage. Accuracy: a few units in the last place
// over the stated domains (checked against the library functions in tests/evolution). Private to
// evolution/.

#include <bit>
#include <cstdint>

namespace twolayer::evolution::grid_math {

// e^a for 0 <= a <= 709.78 (the largest argument with a finite result; beyond it, +infinity).
// a = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so that k ln 2 is exact), e^r by its
// Taylor polynomial to r^13 (remainder below 5e-18), and 2^k put into the exponent bits.
inline double exp_nonnegative(double a) {
  constexpr double inv_ln2 = 1.4426950408889634;
  constexpr double ln2_hi = 0.6931471803691238;  // ln 2 to 32 bits: k ln2_hi is exact for k < 2^20
  constexpr double ln2_lo = 1.9082149292705877e-10;
  constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  const double t = a * inv_ln2 + shifter;
  const double k = t - shifter;
  const double r = (a - k * ln2_hi) - k * ln2_lo;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  // 2^(k-1) from the low bits of t (k <= 1024, so k - 1 + 1023 fits the exponent field), times 2
  // afterwards: a result just below the overflow threshold stays finite.
  const std::uint64_t k_bits = std::bit_cast<std::uint64_t>(t);
  const double scale = std::bit_cast<double>((k_bits + 1022) << 52);
  const double e = p * scale * 2.0;
  return a > 709.782712893384 ? std::bit_cast<double>(std::uint64_t{0x7ff0000000000000}) : e;
}

// 1 if x is zero, subnormal, infinite or not a number, 0 if it is a normal number; in integer
// arithmetic on the exponent bits, which the compiler vectorises together with double arithmetic.
inline std::uint64_t not_normal(double x) {
  const std::uint64_t e = (std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
  return ((e + 1) >> 11) | (((e + 2047) >> 11) ^ 1);
}

// ln x for a normal positive x (DBL_MIN <= x < infinity; callers handle the rest).
// x = m 2^e with sqrt(1/2) <= m < sqrt(2); ln m = 2 atanh(s), s = (m - 1)/(m + 1), |s| <= 0.172,
// by its series to s^19 (remainder below 3e-17 of ln m).
inline double log_normal(double x) {
  constexpr double ln2_hi = 0.6931471803691238;
  constexpr double ln2_lo = 1.9082149292705877e-10;
  constexpr double sqrt2 = 1.4142135623730951;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  // The biased exponent as a double, without an integer conversion: 2^52 + e_biased - 2^52.
  const double biased = std::bit_cast<double>(std::uint64_t{0x4330000000000000} | (bits >> 52)) - 4503599627370496.0;
  double m = std::bit_cast<double>((bits & std::uint64_t{0x000fffffffffffff}) | std::uint64_t{0x3ff0000000000000});
  double e = biased - 1023.0;
  const bool high = m > sqrt2;
  m = high ? 0.5 * m : m;
  e = high ? e + 1.0 : e;
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double p = 1.0 / 19.0;
  p = p * z + 1.0 / 17.0;
  p = p * z + 1.0 / 15.0;
  p = p * z + 1.0 / 13.0;
  p = p * z + 1.0 / 11.0;
  p = p * z + 1.0 / 9.0;
  p = p * z + 1.0 / 7.0;
  p = p * z + 1.0 / 5.0;
  p = p * z + 1.0 / 3.0;
  const double ln_m = 2.0 * s + 2.0 * s * (z * p);
  return e * ln2_hi + (e * ln2_lo + ln_m);
}

// sinh a and cosh a for a >= 0 from e = e^a and inv = e^-a: cosh a = (e + inv)/2 always; sinh a
// as (e - inv)/2 for a >= 1/2, where the difference loses at most one bit, and by its Taylor
// polynomial to a^15 below (remainder below 1e-19 of sinh a).
struct Hyperbolic {
  double sinh;
  double cosh;
};
inline Hyperbolic sinh_cosh_from(double a, double e, double inv) {
  const double z = a * a;
  double p = 1.0 / 1307674368000.0;  // 1/15!
  p = p * z + 1.0 / 6227020800.0;
  p = p * z + 1.0 / 39916800.0;
  p = p * z + 1.0 / 362880.0;
  p = p * z + 1.0 / 5040.0;
  p = p * z + 1.0 / 120.0;
  p = p * z + 1.0 / 6.0;
  const double series = a + a * (z * p);
  return {a < 0.5 ? series : 0.5 * (e - inv), 0.5 * (e + inv)};
}
inline Hyperbolic sinh_cosh_nonnegative(double a) {
  const double e = exp_nonnegative(a);
  return sinh_cosh_from(a, e, 1.0 / e);
}

}  // namespace twolayer::evolution::grid_math
