#pragma once
// How much memory a whole run takes at its peak: the model, its state and the stepper
// (model/memory_estimate.hpp), the deck read before them, and what the run's options add (the
// record rings and writers of the text units and the NetCDF file, the unfiltered state of the
// budget, the state file's text). Said when a run cannot get its memory.

#include <cstddef>
#include <string>

#include "io/run_settings.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// Bytes of the process at its peak for a run of these settings on P's grid and order, within a
// tenth (measured in docs/performance.md).
std::size_t run_peak_bytes(const Params& P, const RunSettings& settings);

// "not enough memory for a run of N points at order M: it needs about X MB".
std::string memory_refusal(const Params& P, const RunSettings& settings);

}  // namespace twolayer
