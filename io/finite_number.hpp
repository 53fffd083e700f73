#pragma once
// The checks of numeric command-line values shared by the simulator's and the deck tool's options.
// A real must parse and be finite, so that "1e400", "nan" and "inf" are refused with the option's
// name instead of reaching the physics; a bound is said in words ("must be at least 1"), never as
// the extreme of a type.

#include <CLI/CLI.hpp>

#include <climits>
#include <cmath>
#include <string>

namespace twolayer {

inline CLI::Validator finite_number() {
  return CLI::Validator(
      [](std::string& text) {
        double value = 0.0;
        return CLI::detail::lexical_cast(text, value) && std::isfinite(value) ? std::string()
                                                                               : "must be a finite number";
      },
      "FINITE");
}

// A finite real above zero.
inline CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) {
        double value = 0.0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return std::string("must be a finite number");
        return value > 0.0 ? std::string() : "must be above 0, not " + text;
      },
      "POSITIVE");
}

// A whole number from `least` to INT_MAX.
inline CLI::Validator whole_number_from(int least) {
  return CLI::Validator(
      [least](std::string& text) {
        long long value = 0;
        if (text.empty()) return std::string("must be a whole number (it is empty)");
        if (!CLI::detail::lexical_cast(text, value)) return std::string("must be a whole number, not " + text);
        if (value < least) return "must be at least " + std::to_string(least) + ", not " + text;
        if (value > INT_MAX) return "must be at most " + std::to_string(INT_MAX) + ", not " + text;
        return std::string();
      },
      least == 0 ? "NONNEGATIVE" : least == 1 ? "POSITIVE" : "AT LEAST " + std::to_string(least));
}

}  // namespace twolayer
