/*
 * Maps a unit number to a file path: the value of FORTn when it is set and not empty, otherwise
 * fort.n.
 */
#include "io/units.hpp"

#include <cstdlib>

namespace twolayer {

std::string unit_path(int unit) {
  const std::string number = std::to_string(unit);
  const std::string variable = "FORT" + number;
  if (const char* named = std::getenv(variable.c_str()); named != nullptr && *named != '\0') return named;
  return "fort." + number;
}

}  // namespace twolayer
