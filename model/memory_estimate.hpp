#pragma once
// How much memory the model of a run takes: its tables, work storage and state, the stepper's
// stages, which grow with the grid size N and the perturbation order M. The whole run's need,
// writers included, is run/run_memory.hpp's.

#include <cstddef>

#include "spectral/params.hpp"

namespace twolayer {

// Bytes the model, its state and the stepper of a run on `points` grid points at order `order`
// take from the heap, rounded up (at most a quarter above what they take).
std::size_t run_memory_bytes(int points, int order);

}  // namespace twolayer
