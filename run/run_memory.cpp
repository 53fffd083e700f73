#include "run/run_memory.hpp"

#include <cmath>

#include "model/memory_estimate.hpp"
#include "model/spectral_filter.hpp"

namespace twolayer {
namespace {

// Bytes per grid point that the deck and each option add at the peak, and the bytes of the program
// itself, measured as the peak resident size of one-step runs on 2^16 and 2^18 points
// (docs/performance.md, "Memory") and rounded up.
constexpr double kDeck = 24;               // the deck's grid values, kept for the bottom
constexpr double kText = 340;              // units 11 and 16: ring, grid transform, record buffers
constexpr double kNetcdf = 235;            // the NetCDF records' ring, transform and chunk blocks
constexpr double kNetcdfPotentials = 112;  // phi and psi in the NetCDF file
constexpr double kNetcdfInterfaceSpectrum = 41;
// The budget's copy of the state before a per-step filter, or the rate filter's term kept apart.
constexpr double kUnfilteredState = 64;
constexpr double kStateFile = 560;         // the state file's text and grid values
constexpr double kProbe = 16;              // each probe's phases
constexpr double kProgram = 5.5e6;         // code, libraries, allocator
constexpr double kNetcdfLibrary = 15e6;    // the NetCDF and HDF5 libraries and their caches
// A plane grid's transforms keep buffers of their own (spectral/plane_transform.hpp): a complex
// array, a half spectrum and a real grid; the model has one transform, the NetCDF records another.
constexpr double kPlaneTransform = 32;

}  // namespace

std::size_t run_peak_bytes(const Params& P, const RunSettings& s) {
  double per_point = kDeck;
  double fixed = kProgram;
  if (s.text) per_point += kText;
  if (!s.netcdf.empty()) {
    per_point += kNetcdf;
    if (s.netcdf_options.potentials) per_point += kNetcdfPotentials;
    if (s.netcdf_options.interface_spectrum) per_point += kNetcdfInterfaceSpectrum;
    fixed += kNetcdfLibrary;
  }
  const bool filtered = resolved_filter(s.filter, P.points_x(), P.NDP).shape != FilterShape::off;
  if ((s.energy || s.budget) && filtered) per_point += kUnfilteredState;
  if (!s.save_state.empty()) per_point += kStateFile;
  per_point += kProbe * static_cast<double>(s.probes.size());
  if (P.plane()) per_point += kPlaneTransform * (s.netcdf.empty() ? 1.0 : 2.0);
  return run_memory_bytes(P.points(), P.NDP) + static_cast<std::size_t>(per_point * P.points() + fixed);
}

std::string memory_refusal(const Params& P, const RunSettings& settings) {
  const double megabytes = std::ceil(static_cast<double>(run_peak_bytes(P, settings)) / 1e6);
  return "not enough memory for a run of " + std::to_string(P.points()) + " points at order " + std::to_string(P.NDP) +
         ": it needs about " + std::to_string(static_cast<long long>(megabytes)) + " MB";
}

}  // namespace twolayer
