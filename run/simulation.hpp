#pragma once
// The run: INIT from the deck on unit 10, then NSTEP classical Runge-Kutta steps. Every step
// prints " TIME STEP n" on standard output, writes the coefficient record of ETA to unit 11 (at
// stage 1) and the grid record of ETA and ZETA to unit 16 (after the step).

#include "run/run_settings.hpp"

namespace twolayer {

// Runs to the end and closes the result files with every write checked. Throws RunError when the
// deck is refused or unreadable, a result file cannot be written, or the state stops being
// finite (the records of that step are written and the files flushed first).
void run_simulation(const RunSettings& settings);

}  // namespace twolayer
