// The fast shortest-double formatter writes exactly what std::to_chars writes, character for
// character, and stays within its room.

#include "io/shortest_double.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace twolayer {
namespace {

std::string reference(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The text, and a check that nothing beyond out + kShortestRoom was written.
std::string written(double v) {
  char buffer[kShortestRoom + 16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  char* end = write_shortest(buffer, v);
  for (int i = kShortestRoom; i < kShortestRoom + 16; ++i) EXPECT_EQ(buffer[i], '#') << v;
  EXPECT_LE(end - buffer, 24) << v;
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

void expect_same(double v) { EXPECT_EQ(written(v), reference(v)) << std::bit_cast<std::uint64_t>(v); }

// The cases where the choices are made: zero and its sign, one digit, the switch between the
// fixed and the scientific forms on both sides of 1, integers up to 2^53 (and the exact digits
// std::to_chars writes beyond), powers of two and ten and their neighbours, the range ends,
// subnormals, non-finite values.
TEST(ShortestDouble, EdgeCases) {
  std::vector<double> cases{0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.5,
                            3.0,
                            1e-7,
                            1e-5,
                            1e-4,
                            1.5e-4,
                            1e-3,
                            0.001234,
                            12.5,
                            100.0,
                            123e5,
                            1e15,
                            1e16,
                            1e17,
                            1e22,
                            1e23,
                            9007199254740991.0,
                            9007199254740992.0,
                            DBL_MAX,
                            DBL_MIN,
                            DBL_TRUE_MIN,
                            2.2250738585072009e-308,
                            1.7976931348623157e308,
                            INFINITY,
                            -INFINITY,
                            std::numeric_limits<double>::quiet_NaN()};
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    cases.insert(cases.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), -p});
  }
  for (int e = -323; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    cases.insert(cases.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
  }
  for (double v : cases) expect_same(v);
}

// Random bit patterns (every exponent alike) and random values of the sizes the records hold.
TEST(ShortestDouble, RandomDoubles) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::bit_cast<double>(rng());
    if (!std::isnan(v)) expect_same(v);
    expect_same(u(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 25));
    expect_same(static_cast<double>(rng() % 100000) / 1000.0);
  }
}

}  // namespace
}  // namespace twolayer
