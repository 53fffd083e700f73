#include "io/shortest_double.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "io/shortest_double_table.hpp"

namespace twolayer {
namespace {

using std::uint64_t;
using u128 = unsigned __int128;

constexpr int kPrecision = 53;  // bits of the significand, the hidden one included
constexpr int kMinQ = -1074;    // binary exponent of the subnormals
constexpr uint64_t kMinC = uint64_t{1} << (kPrecision - 1);
constexpr uint64_t kMask63 = (uint64_t{1} << 63) - 1;

// floor(log10 2^e), floor(log10 (3/4) 2^e) and floor(log2 10^e), exact over the exponents in use.
int floor_log10_pow2(int e) { return static_cast<int>((static_cast<std::int64_t>(e) * 661971961083) >> 41); }
int floor_log10_three_quarters_pow2(int e) {
  return static_cast<int>((static_cast<std::int64_t>(e) * 661971961083 - 274743187321) >> 41);
}
int floor_log2_pow10(int e) { return static_cast<int>((static_cast<std::int64_t>(e) * 913124641741) >> 38); }

// The product cp g 2^-127 rounded to odd (the last bit set if anything was cut off), g = g1 2^63 + g0.
uint64_t round_to_odd(uint64_t g1, uint64_t g0, uint64_t cp) {
  const uint64_t x1 = static_cast<uint64_t>((static_cast<u128>(g0) * cp) >> 64);
  const u128 y = static_cast<u128>(g1) * cp;
  const uint64_t y0 = static_cast<uint64_t>(y);
  const uint64_t y1 = static_cast<uint64_t>(y >> 64);
  const uint64_t z = (y0 >> 1) + x1;
  const uint64_t vbp = y1 + (z >> 63);
  return vbp | (((z & kMask63) + kMask63) >> 63);
}

// A decimal f 10^e.
struct Decimal {
  uint64_t f;
  int e;
};

// The shortest decimal in the rounding interval of the positive double c 2^q, the closest to it
// among those (ties to an even last digit); dk = -1 when c was scaled by 10 beforehand.
Decimal shortest_decimal(int q, uint64_t c, int dk) {
  const uint64_t out = c & 1;  // the interval's ends belong to it when c is even
  const uint64_t cb = c << 2;
  const uint64_t cbr = cb + 2;
  uint64_t cbl;
  int k;
  if (c != kMinC || q == kMinQ) {  // evenly spaced neighbours
    cbl = cb - 2;
    k = floor_log10_pow2(q);
  } else {  // the lower neighbour is closer: a power of two
    cbl = cb - 1;
    k = floor_log10_three_quarters_pow2(q);
  }
  const int h = q + floor_log2_pow10(-k) + 2;
  const shortest_detail::PowerOfTen& g = shortest_detail::kPowersOfTen[k - shortest_detail::kMinK];
  const uint64_t vb = round_to_odd(g.g1, g.g0, cb << h);
  const uint64_t vbl = round_to_odd(g.g1, g.g0, cbl << h);
  const uint64_t vbr = round_to_odd(g.g1, g.g0, cbr << h);

  // The candidates: s 10^k and t = (s + 1) 10^k around v, and with one digit fewer (when s has
  // three or more) s' 10^(k+1) and (s' + 1) 10^(k+1), s' = floor(s / 10). Every candidate is formed
  // and the choice made by selection rather than by branches: which one wins depends on the digits
  // of each number, and mispredicted branches would cost more than the arithmetic.
  const uint64_t s = vb >> 2;
  const uint64_t sp10 = 10 * static_cast<uint64_t>((static_cast<u128>(s) * 1844674407370955168u) >> 64);
  const uint64_t tp10 = sp10 + 10;
  const bool upin = vbl + out <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out <= vbr;
  const bool shorter = (s >= 100) & (upin != wpin);

  const uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  // Both s and t in the interval: the closer one, the even one on a tie.
  const auto cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  const bool closer_s = cmp < 0 || (cmp == 0 && (s & 1) == 0);
  const bool take_s = uin != win ? uin : closer_s;

  const uint64_t longer = take_s ? s : t;
  const uint64_t shorter_f = upin ? sp10 : tp10;
  return {shorter ? shorter_f : longer, shorter ? k : k + dk};
}

Decimal to_decimal(uint64_t bits) {
  const uint64_t t = bits & (kMinC - 1);
  const int bq = static_cast<int>((bits >> (kPrecision - 1)) & 0x7ff);
  if (bq != 0) {
    const int mq = -kMinQ + 1 - bq;
    const uint64_t c = kMinC | t;
    if (0 < mq && mq < kPrecision) {  // an integer below 2^53: its digits are the shortest
      const uint64_t f = c >> mq;
      if (f << mq == c) return {f, 0};
    }
    return shortest_decimal(-mq, c, 0);
  }
  // Subnormal (t > 0; zero is done by the caller).
  return shortest_decimal(kMinQ, t, 0);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void put_pair(char* at, unsigned pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

constexpr uint64_t kPowersOfTen[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull};

// The number of decimal digits of 0 < f < 10^17.
int digit_count(uint64_t f) {
  // log10 f from the bit length (1233/4096 ~ log10 2), then one correction.
  const int guess = (std::bit_width(f) * 1233) >> 12;
  return guess + 1 - (f < kPowersOfTen[guess] ? 1 : 0);
}

using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u8x16 = std::uint8_t __attribute__((vector_size(16)));

// The digits of f, scaled to exactly 17 (its first digit nonzero): the first digit, and the next
// sixteen as ASCII in one 16-byte vector, the first in the lowest byte, made in lanes: four numbers
// below 10^4 in 32-bit lanes, each split into two below 100 in 16-bit lanes, each split into two
// digits in bytes ((n 5243) >> 19 is n/100 below 10^4, (m 103) >> 10 is m/10 below 100).
struct SeventeenDigits {
  char lead;
  u16x8 rest;
  // How many of the seventeen are significant: the trailing zeros of f dropped.
  int significant() const {
    const auto zero = reinterpret_cast<u8x16>(rest) == '0';  // all ones where a digit is 0
    std::uint64_t halves[2];
    std::memcpy(halves, &zero, sizeof halves);
    // The trailing zeros are the leading all-ones bytes of the last half, then of the first.
    const int zeros_last = std::countl_one(halves[1]) / 8;
    const int zeros_first = std::countl_one(halves[0]) / 8;
    return 17 - (zeros_last < 8 ? zeros_last : 8 + zeros_first);
  }
  // Stores the seventeen digits at at[0 .. 17).
  void store(char* at) const {
    at[0] = lead;
    std::memcpy(at + 1, &rest, 16);
  }
};

SeventeenDigits seventeen_digits(uint64_t f, int count) {
  static_assert(std::endian::native == std::endian::little);
  const uint64_t scaled = f * kPowersOfTen[17 - count];
  const auto high = static_cast<unsigned>(scaled / 100000000);  // in [10^8, 10^9)
  const auto upper = high % 100000000, lower = static_cast<unsigned>(scaled % 100000000);
  const u32x4 n = {upper / 10000, upper % 10000, lower / 10000, lower % 10000};
  const u32x4 hundreds = (n * 5243) >> 19;
  const auto m = reinterpret_cast<u16x8>(hundreds | ((n - hundreds * 100) << 16));
  const u16x8 tens = (m * 103) >> 10;
  return {static_cast<char>('0' + high / 100000000), (tens | ((m - tens * 10) << 8)) + 0x3030};
}

}  // namespace

// The text is assembled with copies of fixed length (cheaper than exact ones, whose length the
// processor cannot foresee), so bytes up to out + kShortestRoom are written over.
char* write_shortest(char* out, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // Infinities, NaN and subnormals; and from 2^53 on, where std::to_chars writes the fixed form
  // with the double's exact integer digits rather than the shortest ones followed by zeros: left
  // to std::to_chars (the simulator writes none of them).
  const double magnitude_value = std::abs(value);
  if (!(magnitude_value < 9007199254740992.0) || (magnitude_value < 2.2250738585072014e-308 && value != 0.0))
    return std::to_chars(out, out + 24, value).ptr;
  *out = '-';
  out += bits >> 63;
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }

  const Decimal d = to_decimal(bits);
  const int count = digit_count(d.f);
  const SeventeenDigits digits = seventeen_digits(d.f, count);
  const int n = digits.significant();
  const int x = d.e + count - 1;  // value = d1.d2...dn 10^x

  // std::to_chars: the fixed form unless the scientific one is shorter. The fixed form is chosen
  // only for -5 < x < n + 5, so its runs of zeros are short.
  const int magnitude = x < 0 ? -x : x;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int fixed = x >= 0 ? (n <= x + 1 ? x + 1 : n + 1) : n - x + 1;
  if (fixed <= scientific) {
    if (x < 0) {  // 0.000ddd
      std::memcpy(out, "0.000000", 8);
      digits.store(out + 1 - x);
    } else if (n <= x + 1) {  // ddd000 (x < 16: the zeros are among the seventeen digits)
      digits.store(out);
    } else {  // dd.ddd, the point inside the digits: rare enough for a copy through memory
      char text[17];
      digits.store(text);
      std::memcpy(out, text, 17);
      out[x + 1] = '.';
      std::memcpy(out + x + 2, text + x + 1, 16 - x);
    }
    return out + fixed;
  }
  // d.ddde+xx
  out[0] = digits.lead;
  out[1] = '.';
  std::memcpy(out + 2, &digits.rest, 16);
  out += n > 1 ? n + 1 : 1;
  out[0] = 'e';
  out[1] = x < 0 ? '-' : '+';
  if (magnitude >= 100) {
    out[2] = static_cast<char>('0' + magnitude / 100);
    put_pair(out + 3, static_cast<unsigned>(magnitude % 100));
    return out + 5;
  }
  put_pair(out + 2, static_cast<unsigned>(magnitude));
  return out + 4;
}

}  // namespace twolayer
