#pragma once
// The run: the deck read into a value (INIT), the model built from it, then NSTEP steps of the
// stepper (--steps in place of the deck's NSTEP). Each step prints " TIME STEP n" on standard
// output; after the steps of the output schedule the writers write their records (unit 11: the
// coefficients of ETA at the start of the step; unit 16: the grid values of ETA and ZETA at its
// end; the NetCDF file when asked), after every step unit 12 when asked, and the stop checks look
// at the new state (not finite: stop; SIGINT or SIGTERM received: stop, with the records of that
// step written whatever the schedule).

#include "io/run_settings.hpp"

namespace twolayer {

// Runs to the end and closes the result files with every write checked. Throws RunError when the
// deck is refused or unreadable, a result file cannot be written, or the state stops being
// finite (the records of that step are written and the files closed first).
void run_simulation(const RunSettings& settings);

}  // namespace twolayer
