#pragma once
// A manifest an earlier run wrote (io/run_manifest.hpp, docs/manifest.md), read back for what a
// later run needs of it:
//   - a continuation that appends to the earlier part's files takes that part's records, so that
//     its own manifest describes the whole run (every part's records and times);
//   - a run whose manifest goes elsewhere (--manifest) finds whether the manifest of its folder
//     lists a file it writes, which would then describe files that are no longer the ones it names.
// The file is JSON; only what a run of this program writes is accepted (format 1), with bounded
// nesting, finite numbers and whole steps, so that a damaged or altered manifest is refused with a
// sentence, never trusted.

#include <optional>
#include <string>
#include <vector>

#include "io/result_files.hpp"
#include "model/stepper.hpp"

namespace twolayer {

// The folder's manifest of a run that does not name another (--manifest).
inline constexpr const char* kDefaultManifest = "twolayer-run.json";

struct ManifestFile {
  std::string name;  // "unit 16", "the NetCDF file", ...
  std::string path;  // as the run saw it (relative ones from its working directory)
  int from_step;     // the file holds the records of the steps after this one
};

struct ManifestRecords {
  std::vector<int> steps;
  std::vector<double> start_times, times;
};

struct EarlierManifest {
  std::string deck_file;  // the deck of the run's initial state
  Clock start, end;
  std::string status;
  bool initial_state = false;  // the NetCDF file holds the state at `start` as its first record
  std::vector<ManifestFile> files;
  ManifestRecords records;

  const ManifestFile* file_named(const std::string& name) const;
};

// The manifest at `path`; nothing, with the reason in `problem`, when it cannot be read or is not a
// manifest of this program.
std::optional<EarlierManifest> read_earlier_manifest(const std::string& path, std::string& problem);

// Whether two paths as a run sees them name one file (an existing one by its identity, one still to
// be made by where it would be made).
bool names_one_file(const std::string& a, const std::string& b);

// Of the manifests at `candidates` (paths; the run's own manifest among them is skipped), those that
// list a file that this run (its `files`, run_files) writes: the manifests the run replaces with
// its own, so that none of them goes on describing its files as another run's.
std::vector<std::string> manifests_of_these_files(const std::vector<std::string>& candidates,
                                                  const std::vector<RunFile>& files, const std::string& own);

}  // namespace twolayer
