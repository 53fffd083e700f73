#pragma once

namespace twolayer {

// The release of the simulator, e.g. "1.0.0".
const char* version();

}  // namespace twolayer
