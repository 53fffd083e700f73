/*
 * Decides how a run that continues a saved state (--restart) treats its result files and what its
 * manifest describes. result_paths gives each result slot its file, or an empty path where the run
 * writes none. appended_files compares each existing file's size with the size the state file
 * saved and refuses any file that does not match. described_run then rebuilds the manifest origin
 * from the earlier run's manifest so that appended records keep their times. files_of_a_copy moves
 * a copied state's absolute output paths into the working directory.
 */
#include "run/continuation.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "io/io_error.hpp"
#include "io/manifest_reading.hpp"
#include "io/message_text.hpp"
#include "io/units.hpp"

namespace twolayer {
namespace {

// Indexed by the same slots as result_paths; these names appear in error messages and are the keys
// looked up in the earlier manifest's file list.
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
  // Unit 17 is written only for a single row of points (points_y == 1).
  if (!s.probes.empty() && s.points_y == 1) paths[kUnit17] = unit_path(17);  // a plane's are in the NetCDF file
  paths[kNetcdfFile] = s.netcdf;
  return paths;
}

ResultSizes result_sizes(const RunSettings& settings) {
  // Each slot keeps kSizesUnknown's value unless its path names a regular file that stat can read.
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
  // A fresh run appends to nothing, so every slot stays false.
  if (settings.restart.empty()) return append;
  const auto paths = result_paths(settings);
  for (std::size_t f = 0; f < kResultFiles; ++f) {
    struct stat info {};
    // A file that is not there, or a device or pipe, is written as any run writes it.
    if (paths[f].empty() || ::stat(paths[f].c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::string file = std::string(kNames[f]) + " (" + path_text(paths[f]) + ")";
    const std::string state = "restart file " + path_text(settings.restart);
    // A negative saved size means the state does not record where this file ended, so no size can
    // confirm that the file belongs to that run.
    if (saved.sizes[f] < 0)
      throw RunError(file + " exists, and " + state + " does not say where the saved run left it (a checkpoint, "
                     "saved while the files grew on, or a run without it): continuing would mix two runs' "
                     "records; continue in another folder, or move the file away");
    // An exact match is required. For example, a saved size of 4096 with 4096 bytes on disk is
    // appended to, but 5000 bytes is refused, because those extra bytes lie beyond the saved step.
    if (info.st_size != saved.sizes[f])
      throw RunError(file + " holds " + std::to_string(info.st_size) + " bytes, not the " +
                     std::to_string(saved.sizes[f]) + " the saved run left when " + state +
                     " was written: it is another run's, or was changed since; continue in another folder, or move "
                     "the file away");
    append[f] = true;
  }
  return append;
}

DescribedRun described_run(const RunSettings& settings, const SavedState& saved,
                           const std::array<bool, kResultFiles>& append, const OutputSchedule& schedule,
                           long last_step) {
  DescribedRun run;
  ManifestOrigin& origin = run.origin;
  // These defaults describe a fresh run, or a continuation whose files are all made afresh, as
  // starting at the saved clock.
  origin.start = schedule.record_clock(saved.clock);
  origin.steps = last_step - origin.start.step;
  origin.deck = settings.restart.empty() ? unit_path(10) : settings.restart;
  // A continuation's file made afresh holds the records after the saved step, not the saved state.
  origin.initial_state = settings.restart.empty();
  const auto paths = result_paths(settings);
  std::size_t first = kResultFiles;
  for (std::size_t f = 0; f < kResultFiles; ++f)
    if (append[f] && first == kResultFiles) first = f;
  if (settings.restart.empty() || first == kResultFiles) return run;

  // continued_manifest is set by files_of_a_copy when the saved run's manifest had an absolute
  // path.
  const std::string& path = settings.continued_manifest.empty() ? settings.manifest : settings.continued_manifest;
  const auto refuse = [&](const std::string& why) {
    throw RunError(std::string(kNames[first]) + " (" + path_text(paths[first]) + ") continues the records of the run "
                   "saved in restart file " + path_text(settings.restart) + ", but that run's manifest " +
                   path_text(path) + " " + why + ": a manifest of this part alone would label the earlier records "
                   "with this part's times; restore that manifest, or continue in another folder");
  };
  std::string problem;
  const std::optional<EarlierManifest> earlier = read_earlier_manifest(path, problem);
  // refuse always throws, so earlier is never dereferenced when it is empty.
  if (!earlier) refuse("cannot be read (" + problem + ")");
  // The earlier run must have ended with status "finished" or "stopped" exactly at the saved step.
  // A manifest that ends at a later step describes records beyond the state.
  if (earlier->end.step != saved.clock.step || (earlier->status != "finished" && earlier->status != "stopped"))
    refuse("says the run was " + earlier->status + " at step " + std::to_string(earlier->end.step) +
           ", not ended at step " + std::to_string(saved.clock.step) + " where the state was saved");
  for (std::size_t f = 0; f < kResultFiles; ++f) {
    if (paths[f].empty()) continue;
    const ManifestFile* listed = earlier->file_named(kNames[f]);
    if (append[f] && (listed == nullptr || !names_one_file(listed->path, paths[f])))
      refuse("does not list " + std::string(kNames[f]) + " (" + path_text(paths[f]) + ") among its files");
    // The ternary reads listed only for appended files, and the check above guarantees listed is
    // not null for those. A file made afresh starts at the saved step.
    origin.from_steps.emplace_back(kNames[f], append[f] ? listed->from_step : saved.clock.step);
  }
  origin.deck = earlier->deck_file;
  origin.start = earlier->start;
  // The whole run is counted from the earlier start. For example, with an earlier start at step 0
  // and last_step 2000, steps is 2000.
  origin.steps = last_step - earlier->start.step;
  origin.initial_state = append[kNetcdfFile] && earlier->initial_state;
  run.earlier = earlier->records;
  return run;
}

std::vector<std::string> files_of_a_copy(RunSettings& settings, const RunSettings& saved,
                                         const std::function<bool(std::string_view)>& given) {
  std::vector<std::string> notes;
  // The saved run's own state file continued (in place, or from another folder by its path): its
  // files are this run's.
  if (saved.save_state.empty() || names_one_file(saved.save_state, settings.restart)) return notes;
  struct PathOption {
    const char* name;
    std::string RunSettings::*path;
  };
  for (const PathOption& o : {PathOption{"--save-state", &RunSettings::save_state},
                              PathOption{"--netcdf", &RunSettings::netcdf},
                              PathOption{"--manifest", &RunSettings::manifest}}) {
    const std::string& was = saved.*o.path;
    // Relative paths already resolve in the working directory, so only absolute ones are
    // redirected.
    if (was.empty() || !std::filesystem::path(was).is_absolute()) continue;
    const std::string here = std::filesystem::path(was).filename().string();
    // The manifest's basename is recorded even when --manifest is given again, because
    // described_run reads the earlier manifest under that name.
    if (o.path == &RunSettings::manifest) settings.continued_manifest = here;
    if (given(o.name)) continue;
    // For example, /data/run/out.nc becomes out.nc in the working directory.
    settings.*o.path = here;
    notes.push_back(std::string(o.name) + " " + here + " here (the saved run's: " + path_text(was) +
                    ", which a copy of its state does not write)");
  }
  return notes;
}

}  // namespace twolayer
