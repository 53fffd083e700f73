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
#include <functional>
#include <string>

#include "io/run_manifest.hpp"
#include "io/run_settings.hpp"
#include "io/state_file.hpp"
#include "run/output_schedule.hpp"

namespace twolayer {

// The result files of a run with these settings, empty where the run writes none.
std::array<std::string, kResultFiles> result_paths(const RunSettings& settings);

// The sizes of those files now (-1 for one the run does not write or that is not a regular file).
ResultSizes result_sizes(const RunSettings& settings);

// Which result files the run appends to (none without --restart). Throws RunError naming the file
// and the state file when one exists but is not where the saved run left it.
std::array<bool, kResultFiles> appended_files(const RunSettings& settings, const SavedState& saved);

// What the run's manifest describes (io/run_manifest.hpp): a fresh run from its start; a
// continuation that makes its files afresh (another folder) from the saved step; a continuation
// that appends to the earlier parts' files the whole run, taking the earlier parts' records and
// start from their manifest (the saved run's --manifest), so that a reader of the folder sees every
// record with its time. Throws RunError naming the files when that manifest cannot be read or does
// not end where the state was saved: a manifest of this part alone would label the earlier parts'
// records with this part's times.
struct DescribedRun {
  ManifestOrigin origin;
  ManifestRecords earlier;
};
DescribedRun described_run(const RunSettings& settings, const SavedState& saved,
                           const std::array<bool, kResultFiles>& append, const OutputSchedule& schedule,
                           long last_step);

// A copied state file or a checkpoint (a restart file that is not the saved run's own state file,
// --save-state) continued elsewhere makes its files where it runs: each absolute --save-state,
// --netcdf and --manifest it carries (not given again on the command line: `given`) becomes the
// file of that name in the working directory, so that the continuation never writes the original
// run's files. `saved`: the options the state file carries; returns the notes for the start lines.
std::vector<std::string> files_of_a_copy(RunSettings& settings, const RunSettings& saved,
                                         const std::function<bool(std::string_view)>& given);

}  // namespace twolayer
