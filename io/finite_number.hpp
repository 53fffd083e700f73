#pragma once
// The check of a real command-line value shared by the simulator's and the deck tool's options: it
// must parse and be finite, so that "1e400", "nan" and "inf" are refused with the option's name
// instead of reaching the physics.

#include <CLI/CLI.hpp>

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

}  // namespace twolayer
