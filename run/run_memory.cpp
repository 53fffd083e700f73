#include "run/run_memory.hpp"

#include <algorithm>
#include <cmath>

#include "io/run_manifest.hpp"
#include "model/memory_estimate.hpp"
#include "model/spectral_filter.hpp"
#include "run/output_schedule.hpp"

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

// The bytes of the manifest's record list and of the checkpoints' ring.
double record_list_bytes(const Params& P, const RunSettings& s) {
  return static_cast<double>(manifest_records(P, s)) * static_cast<double>(RunManifest::record_bytes());
}
double checkpoint_ring_bytes(const Params& P, const RunSettings& s) {
  return static_cast<double>(checkpoint_ring(P, s)) * sizeof(int);
}

}  // namespace

std::size_t manifest_records(const Params& P, const RunSettings& s) {
  if (!s.text && s.netcdf.empty()) return 0;  // as the run makes its record writers
  // The count depends on the schedule alone, not on where it starts (nor on the records' times).
  const long most = OutputSchedule(s, Clock{}, 0, P.DT, 1).most_records(P.NSTEP, P.DT);
  return static_cast<std::size_t>(std::max(most, 0L));
}

std::size_t checkpoint_ring(const Params& P, const RunSettings& s) {
  if (s.save_every <= 0 || s.save_state.empty()) return 0;
  const long made = static_cast<long>(std::max(P.NSTEP, 0) / s.save_every) + 1;
  return static_cast<std::size_t>(std::min(static_cast<long>(s.save_keep) + 1, made));
}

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
  fixed += record_list_bytes(P, s) + checkpoint_ring_bytes(P, s);
  return run_memory_bytes(P.points(), P.NDP) + static_cast<std::size_t>(per_point * P.points() + fixed);
}

std::string memory_refusal(const Params& P, const RunSettings& settings) {
  const auto megabytes = [](double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / 1e6))); };
  const double total = static_cast<double>(run_peak_bytes(P, settings));
  std::string message = "not enough memory for a run of " + std::to_string(P.points()) + " points at order " +
                        std::to_string(P.NDP) + ": it needs about " + megabytes(total) + " MB";
  // A part that takes more than a quarter of the need is named, with the options that shrink it.
  const double list = record_list_bytes(P, settings), ring = checkpoint_ring_bytes(P, settings);
  if (list > total / 4)
    message += ", " + megabytes(list) + " MB of them the manifest's list of the steps and times of " +
               std::to_string(manifest_records(P, settings)) +
               " records (--output-every or --output-interval records fewer)";
  if (ring > total / 4)
    message += ", " + megabytes(ring) + " MB of them the steps of " + std::to_string(checkpoint_ring(P, settings)) +
               " checkpoints kept (--save-keep keeps fewer)";
  return message;
}

}  // namespace twolayer
