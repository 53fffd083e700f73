// The module's side of the handshake (io/netcdf/netcdf_module.hpp).

#include <algorithm>
#include <cstring>

#include "io/netcdf/netcdf_module.hpp"

// Copies the handshake text into buffer, cut to size - 1 bytes and NUL-ended, and returns its full
// length: a result of size or more means it was cut.
extern "C" std::size_t twolayer_netcdf_module_handshake(char* buffer, std::size_t size) noexcept {
  try {
    const std::string text = twolayer::netcdf_handshake();
    if (size > 0) {
      const std::size_t n = std::min(text.size(), size - 1);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    }
    return text.size();
  } catch (...) {
    // Any exception gives 0, the same result as an empty handshake text.
    return 0;
  }
}
