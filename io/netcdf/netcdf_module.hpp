#pragma once
// The entry point of the NetCDF writer module, shared by the module and the loader: it creates the
// file and returns the writer, or returns null and leaves the reason in `error`. Its name is
// looked up in the loaded module, so it has C linkage.

#include <string>

#include "io/netcdf_output.hpp"

namespace twolayer {

// The name under which the loader finds the entry point declared below.
inline constexpr const char* kNetcdfEntryName = "twolayer_open_netcdf_file";

using OpenNetcdfFile = NetcdfWriter* (*)(const Params& P, const RunSettings& settings, double TREF,
                                         std::string& error) noexcept;

}  // namespace twolayer

extern "C" twolayer::NetcdfWriter* twolayer_open_netcdf_file(const twolayer::Params& P,
                                                             const twolayer::RunSettings& settings, double TREF,
                                                             std::string& error) noexcept;
