#pragma once
// Runs a planned transform with the widest instruction set the processor offers.

#include <vector>

#include "spectral/fast_plan.hpp"
#include "spectral/params.hpp"

namespace twolayer::fast_detail {

// Transforms the N = plan.n interleaved complex values a in place with exp(-2 pi i n k / N);
// sign = -1 conjugates input and output (giving the synthesis), and the output is multiplied by
// scale.
using Executor = void (*)(const Plan& plan, double* a, double sign, double scale);

struct Variant {
  const char* name;
  Executor execute;
};

// Every variant this processor can run, the portable one first and the widest last.
std::vector<Variant> available_variants();

}  // namespace twolayer::fast_detail
