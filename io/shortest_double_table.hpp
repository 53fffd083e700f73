#pragma once
// The 128-bit approximations of the powers of ten that the shortest-double formatter multiplies
// by (io/shortest_double_table.cpp). Private to io/shortest_double.cpp.

#include <cstdint>

namespace twolayer::shortest_detail {

constexpr int kMinK = -324;
constexpr int kMaxK = 292;

// g = g1 2^63 + g0, just above 10^-k times a power of two, with 2^125 < g <= 2^126.
struct PowerOfTen {
  std::uint64_t g1;
  std::uint64_t g0;
};

extern const PowerOfTen kPowersOfTen[kMaxK - kMinK + 1];

}  // namespace twolayer::shortest_detail
