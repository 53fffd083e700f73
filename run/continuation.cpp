#include "run/continuation.hpp"

#include <sys/stat.h>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/units.hpp"

namespace twolayer {
namespace {

constexpr const char* kNames[kResultFiles] = {"unit 11", "unit 16", "unit 12", "unit 13", "unit 17",
                                              "the NetCDF file"};

}  // namespace

std::array<std::string, kResultFiles> result_paths(const RunSettings& s) {
  std::array<std::string, kResultFiles> paths;
  if (s.text) {
    paths[kUnit11] = unit_path(11);
    paths[kUnit16] = unit_path(16);
  }
  if (s.energy) paths[kUnit12] = unit_path(12);
  if (s.budget) paths[kUnit13] = unit_path(13);
  if (!s.probes.empty() && s.points_y == 1) paths[kUnit17] = unit_path(17);  // a plane's are in the NetCDF file
  paths[kNetcdfFile] = s.netcdf;
  return paths;
}

ResultSizes result_sizes(const RunSettings& settings) {
  ResultSizes sizes = kSizesUnknown;
  const auto paths = result_paths(settings);
  for (std::size_t f = 0; f < kResultFiles; ++f) {
    struct stat info {};
    if (!paths[f].empty() && ::stat(paths[f].c_str(), &info) == 0 && S_ISREG(info.st_mode)) sizes[f] = info.st_size;
  }
  return sizes;
}

std::array<bool, kResultFiles> appended_files(const RunSettings& settings, const SavedState& saved) {
  std::array<bool, kResultFiles> append{};
  if (settings.restart.empty()) return append;
  const auto paths = result_paths(settings);
  for (std::size_t f = 0; f < kResultFiles; ++f) {
    struct stat info {};
    // A file that is not there, or a device or pipe, is written as any run writes it.
    if (paths[f].empty() || ::stat(paths[f].c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::string file = std::string(kNames[f]) + " (" + path_text(paths[f]) + ")";
    const std::string state = "restart file " + path_text(settings.restart);
    if (saved.sizes[f] < 0)
      throw RunError(file + " exists, and " + state + " does not say where the saved run left it (a checkpoint, "
                     "saved while the files grew on, or a run without it): continuing would mix two runs' "
                     "records; continue in another folder, or move the file away");
    if (info.st_size != saved.sizes[f])
      throw RunError(file + " holds " + std::to_string(info.st_size) + " bytes, not the " +
                     std::to_string(saved.sizes[f]) + " the saved run left when " + state +
                     " was written: it is another run's, or was changed since; continue in another folder, or move "
                     "the file away");
    append[f] = true;
  }
  return append;
}

}  // namespace twolayer
