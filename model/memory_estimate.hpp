#pragma once
// How much memory a run takes: the model's tables, work storage and state, the stepper's stages,
// which grow with the grid size N and the perturbation order M. Used to say what a run needs when
// it cannot get it.

#include <cstddef>
#include <string>

#include "spectral/params.hpp"

namespace twolayer {

// Bytes the model, its state and the stepper of a run on `points` grid points at order `order`
// take from the heap, rounded up (at most a quarter above what they take).
std::size_t run_memory_bytes(int points, int order);

// "not enough memory for a run of N points at order M: it needs about X MB".
std::string memory_refusal(const Params& P);

}  // namespace twolayer
