#pragma once
// The entry point of the NetCDF writer module, shared by the module and the loader: it creates the
// file and returns the writer, or returns null and leaves the reason in `error`. Its name is
// looked up in the loaded module, so it has C linkage.
//
// C++ objects (Params, RunSettings, std::string, the NetcdfWriter class) cross between the program
// and the module, so the two must come from one build: the module exports a handshake text (the
// release, the interface's number and the sizes of what crosses), and the loader refuses a module
// whose text differs from its own.

#include <cstddef>
#include <string>

#include "io/netcdf_output.hpp"
#include "io/version.hpp"

namespace twolayer {

// The name under which the loader finds the entry point declared below.
inline constexpr const char* kNetcdfEntryName = "twolayer_open_netcdf_file";

// The name of the handshake function declared below.
inline constexpr const char* kNetcdfHandshakeName = "twolayer_netcdf_module_handshake";

// Raised whenever the declarations crossing between the program and the module change.
inline constexpr int kNetcdfInterface = 3;

// What program and module must agree on, e.g. "twolayer 1.0.0, NetCDF interface 1 (Params 136,
// RunSettings 96, string 32)".
inline std::string netcdf_handshake() {
  return std::string("twolayer ") + version() + ", NetCDF interface " + std::to_string(kNetcdfInterface) +
         " (Params " + std::to_string(sizeof(Params)) + ", RunSettings " + std::to_string(sizeof(RunSettings)) +
         ", string " + std::to_string(sizeof(std::string)) + ")";
}

// Writes the module's handshake text, cut to `size` - 1 characters and ended by a zero, into
// `buffer`; returns its whole length. Plain C types only, so it can be called before anything is
// known about the module.
using NetcdfHandshake = std::size_t (*)(char* buffer, std::size_t size) noexcept;

// The reader of a plane's initial fields (io/initial_fields.hpp): eta, phi, zeta, psi and bottom on
// (y, x) of NX x NY points into fields[0..4] (NX NY doubles each), the period in y into length_y.
// Returns false with the reason in `error` (plain C types: nothing of ours crosses).
inline constexpr const char* kInitialFieldsName = "twolayer_read_initial_fields";
using ReadInitialFields = bool (*)(const char* path, std::size_t nx, std::size_t ny, double* const* fields,
                                   double* length_y, char* error, std::size_t error_size) noexcept;

using OpenNetcdfFile = NetcdfWriter* (*)(const Params& P, const RunSettings& settings, double TREF, bool append,
                                         std::string& error) noexcept;

}  // namespace twolayer

extern "C" twolayer::NetcdfWriter* twolayer_open_netcdf_file(const twolayer::Params& P,
                                                             const twolayer::RunSettings& settings, double TREF,
                                                             bool append, std::string& error) noexcept;
extern "C" std::size_t twolayer_netcdf_module_handshake(char* buffer, std::size_t size) noexcept;
extern "C" bool twolayer_read_initial_fields(const char* path, std::size_t nx, std::size_t ny, double* const* fields,
                                             double* length_y, char* error, std::size_t error_size) noexcept;
