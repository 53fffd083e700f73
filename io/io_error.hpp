#pragma once
// Every failure of the run that is not a bug: a bad or missing deck, an unwritable result file, a
// rejected parameter, a blown-up state. The message is complete (what, which file, which record or
// line); the program prints it once on standard error and exits with a non-zero status.

#include <stdexcept>
#include <string>

namespace twolayer {

class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace twolayer
