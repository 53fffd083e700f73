#pragma once
// Numbered units: unit n is the file fort.n in the working directory, unless the environment
// variable FORTn names another file.

#include <string>

namespace twolayer {

std::string unit_path(int unit);

}  // namespace twolayer
