#pragma once
// How much memory a whole run takes at its peak: the model, its state and the stepper
// (model/memory_estimate.hpp), the deck read before them, and what the run's options add (the
// record rings and writers of the text units and the NetCDF file, the unfiltered state of the
// budget, the state file's text, the manifest's list of the records, the checkpoints' ring). Said
// when a run cannot get its memory.

#include <cstddef>
#include <string>

#include "io/run_settings.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The most records the run's manifest lists (OutputSchedule::most_records; none when the run writes
// no result records): its record list is taken whole before step 1.
std::size_t manifest_records(const Params& P, const RunSettings& settings);

// The most checkpoints whose steps the run holds at once: the --save-keep kept and the one just
// saved, and no more than the run makes. The list is taken whole before step 1.
std::size_t checkpoint_ring(const Params& P, const RunSettings& settings);

// Bytes of the process at its peak for a run of these settings on P's grid and order, within a
// tenth (measured in docs/performance.md).
std::size_t run_peak_bytes(const Params& P, const RunSettings& settings);

// "not enough memory for a run of N points at order M: it needs about X MB", with the part the
// manifest's record list or the checkpoints' ring takes when it is a large one.
std::string memory_refusal(const Params& P, const RunSettings& settings);

}  // namespace twolayer
