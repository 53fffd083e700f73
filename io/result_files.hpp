#pragma once
// The files of a run, checked before any of them is opened for writing: the deck (unit 10) and
// the result files (units 11 and 16, unit 12 with --energy, the NetCDF file with --netcdf).
//
// Two names for one file would corrupt it silently (FORT11=fort.10 overwrites the deck,
// FORT11=x FORT16=x interleaves records, --netcdf fort.16 writes HDF5 bytes into a text file), so
// every pair must name different files. Files that exist are compared by device and inode (which
// follows symbolic links); files that do not exist yet by their resolved path (symbolic links of
// the folders and a dangling link's target followed). Character devices (/dev/null, a terminal)
// take any number of writers and are not compared. A result file that is also the program's
// standard output or standard error (`twolayer > fort.16`) is refused as well: the console lines
// would land inside its records.

#include <string>
#include <vector>

#include "io/run_settings.hpp"

namespace twolayer {

struct RunFile {
  std::string name;  // how messages refer to it: "the deck, unit 10", "unit 11", "the NetCDF file"
  std::string path;
  bool written;  // a result file (false: the deck)
};

// The deck and the result files of a run with these settings, paths from io/units.hpp.
std::vector<RunFile> run_files(const RunSettings& settings);

// Throws RunError naming both when two of the files are one, or when a result file is the
// console's standard output or error.
void check_distinct(const std::vector<RunFile>& files);

}  // namespace twolayer
