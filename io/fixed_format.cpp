#include "io/fixed_format.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace twolayer {
namespace {

// Right-justifies text in out[0, w), or fills it with asterisks when text is longer.
char* justify(char* out, std::string_view text, int w) {
  const auto width = static_cast<std::size_t>(w);
  if (text.size() > width) {
    std::memset(out, '*', width);
  } else {
    const std::size_t pad = width - text.size();
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
  }
  return out + width;
}

char* write_non_finite(char* out, double value, int w) {
  if (std::isnan(value)) return justify(out, "NaN", w);
  const bool negative = std::signbit(value);
  const std::string_view full = negative ? "-Infinity" : "Infinity";
  const std::string_view brief = negative ? "-Inf" : "Inf";
  return justify(out, static_cast<int>(full.size()) <= w ? full : brief, w);
}

}  // namespace

char* write_field(char* out, double value, ExponentEdit edit) {
  assert(edit.width >= 1 && edit.digits >= 1 && edit.digits <= 60);
  if (!std::isfinite(value)) return write_non_finite(out, value, edit.width);

  // The d significant digits and the decimal exponent of 0.d1d2...dd x 10^exponent. to_chars
  // rounds the exact binary value to d digits in the form d1.d2...dd e+XX, carry included.
  char digits[64];
  int exponent = 0;
  const auto d = static_cast<std::size_t>(edit.digits);
  if (value == 0.0) {
    std::memset(digits, '0', d);
  } else {
    char sci[96];
    const auto result =
        std::to_chars(sci, sci + sizeof sci, std::abs(value), std::chars_format::scientific, edit.digits - 1);
    const char* p = sci;
    digits[0] = *p++;
    if (d > 1) {
      ++p;  // the decimal point
      std::memcpy(digits + 1, p, d - 1);
      p += d - 1;
    }
    ++p;  // the letter e
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);
    exponent += 1;
  }

  // [-]0.digits, then the exponent: letter, sign and two digits up to 99, sign and three digits
  // up to 999 (every finite double fits in three).
  char body[128];
  std::size_t n = 0;
  if (std::signbit(value)) body[n++] = '-';
  const std::size_t zero_at = n;
  body[n++] = '0';
  body[n++] = '.';
  std::memcpy(body + n, digits, d);
  n += d;
  const int magnitude = std::abs(exponent);
  if (magnitude <= 99) body[n++] = edit.letter;
  body[n++] = exponent < 0 ? '-' : '+';
  if (magnitude > 99) body[n++] = static_cast<char>('0' + magnitude / 100);
  body[n++] = static_cast<char>('0' + magnitude / 10 % 10);
  body[n++] = static_cast<char>('0' + magnitude % 10);

  std::string_view text(body, n);
  if (n > static_cast<std::size_t>(edit.width)) {
    // The leading zero is optional: drop it before giving up on the field.
    std::memmove(body + zero_at, body + zero_at + 1, n - zero_at - 1);
    text = std::string_view(body, n - 1);
  }
  return justify(out, text, edit.width);
}

std::string format_field(double value, ExponentEdit edit) {
  std::string field(static_cast<std::size_t>(edit.width), ' ');
  write_field(field.data(), value, edit);
  return field;
}

}  // namespace twolayer
