// A NetCDF module of another build: its handshake names another release.

#include <cstddef>
#include <cstring>

extern "C" std::size_t twolayer_netcdf_module_handshake(char* buffer, std::size_t size) noexcept {
  const char text[] = "twolayer 0.9.0, NetCDF interface 0 (Params 1, RunSettings 1, string 1)";
  if (size > 0) {
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
  }
  return sizeof text - 1;
}
