#pragma once
// Where a continued run (--restart) writes: it appends to the result files of the run it
// continues, and refuses to touch a file that is not where that run left it.
//
// A state file saved at the end of a run (also a run stopped by a signal) holds the size of each
// result file once the run had closed them. A result file that exists with exactly that size is the
// continued run's own and is appended to; a result file that does not exist is made afresh (a
// continuation in another folder; the parts are joined by the reader); any other existing file (a
// different size, or a checkpoint's state, saved while the files grew on) is refused, naming the file,
// so that nothing of another run, or of the earlier part beyond the saved step, is replaced.

#include <array>
#include <string>

#include "io/run_settings.hpp"
#include "io/state_file.hpp"

namespace twolayer {

// The result files of a run with these settings, empty where the run writes none.
std::array<std::string, kResultFiles> result_paths(const RunSettings& settings);

// The sizes of those files now (-1 for one the run does not write or that is not a regular file).
ResultSizes result_sizes(const RunSettings& settings);

// Which result files the run appends to (none without --restart). Throws RunError naming the file
// and the state file when one exists but is not where the saved run left it.
std::array<bool, kResultFiles> appended_files(const RunSettings& settings, const SavedState& saved);

}  // namespace twolayer
