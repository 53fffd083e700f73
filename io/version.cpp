/*
 * Returns the release string that the build defines as TWOLAYER_VERSION.
 */
#include "io/version.hpp"

namespace twolayer {

const char* version() { return TWOLAYER_VERSION; }

}  // namespace twolayer
