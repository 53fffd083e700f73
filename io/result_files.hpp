#pragma once
// The files a run owns, checked before any of them is opened for writing: the deck (unit 10) or
// the restart file, the result files (units 11 and 16, unit 12 with --energy, unit 13 with
// --budget, unit 17 with --probe, the NetCDF file with --netcdf), and with --save-state the state
// file, its temporary FILE.tmp and the checkpoints FILE.<step> with theirs.
//
// Two names for one file would corrupt it silently (FORT11=fort.10 overwrites the deck,
// FORT11=x FORT16=x interleaves records, --netcdf fort.16 writes HDF5 bytes into a text file,
// --save-state fort.16 renames a state over the records), so every pair must name different files.
// Files that exist are compared by device and inode (which follows symbolic links); files that do
// not exist yet by their resolved path (symbolic links of the folders and a dangling link's target
// followed); the checkpoints by the names they take. Character devices (/dev/null, a terminal)
// take any number of writers and are not compared. One pair may share a file: the restart file
// and the state this run saves, which replaces it whole after it has been read (a run continued in
// place). A result file that is also the program's standard output or standard error
// (`twolayer > fort.16`) is refused as well: the console lines would land inside its records.
//
// The distinctness check and the run's lock (io/run_lock.hpp) both ask run_files.

#include <string>
#include <vector>

#include "io/run_settings.hpp"

namespace twolayer {

// How a run uses one of its files.
enum class FileUse {
  read,       // the deck: read before step 1, never written
  continued,  // the restart file: read before step 1; the state this run saves may replace it
  written,    // a result file: created or truncated in place before step 1, then appended to
  replaced,   // the state file, the checkpoints and the manifest: written whole to a temporary and renamed over
  temporary,  // the temporary FILE.tmp of a replaced file, renamed away when written
};

struct RunFile {
  std::string name;  // how messages refer to it: "the deck, unit 10", "unit 11", "the state file"
  std::string path;
  FileUse use;
  // The path stands for every name path.<step> and path.<step>.tmp (the checkpoints, their
  // temporaries), not for itself.
  bool numbered = false;
};

// Every file a run with these settings reads, writes, renames or removes, unit paths from
// io/units.hpp.
std::vector<RunFile> run_files(const RunSettings& settings);

// Throws RunError naming both when two of the files are one, or when a file the run writes is the
// console's standard output or error.
void check_distinct(const std::vector<RunFile>& files);

// Whether `name` (a file name without folder) is one that `base`'s checkpoints take:
// base.<digits> or base.<digits>.tmp.
bool is_checkpoint_name(const std::string& name, const std::string& base);

}  // namespace twolayer
