#pragma once
// Runs a planned transform with the widest instruction set the processor offers.

#include "spectral/fast_plan.hpp"

namespace twolayer::fast_detail {

// Transforms the N = plan.n interleaved complex values a in place with exp(-2 pi i n k / N);
// sign = -1 conjugates input and output (giving the synthesis), and the output is multiplied by
// scale.
using Executor = void (*)(const Plan& plan, double* a, double sign, double scale);

// The variant for this processor (decided once, by the caller).
Executor select_executor();

}  // namespace twolayer::fast_detail
