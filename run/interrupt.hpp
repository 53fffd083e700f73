#pragma once
// How a run meets the signals that would otherwise kill it half-way through a record.
//
// SIGINT and SIGTERM: the handler only records the signal. The time loop looks at it after each
// step's records are written, closes the result files and stops, so fort.11 and fort.16 hold the
// complete records of the steps done. A second signal while the run winds down takes its default
// effect. A signal that was ignored when the run started stays ignored: a shell script's
// background command (`twolayer &` without job control) has SIGINT ignored, so that a Ctrl-C
// meant for the script does not reach it; SIGTERM (plain `kill`) stops such a run.
//
// SIGXFSZ: ignored, so that a file-size limit (ulimit -f) makes the write fail with "File too
// large", which the record writer reports and mends, instead of killing the process.

#include <string>

#include "io/io_error.hpp"

namespace twolayer {

// Installs the handlers for its lifetime and restores the previous dispositions afterwards. One
// at a time.
class RunSignals {
 public:
  RunSignals();
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // SIGINT or SIGTERM once one has arrived, otherwise 0.
  int received() const;
};

// "SIGINT", "SIGTERM", or "signal n".
std::string signal_name(int signal);

// The run stopped at a step boundary on a signal. The program exits with 128 + the signal number
// (130 for SIGINT, 143 for SIGTERM), as a shell reports a job stopped by that signal.
class Interrupted : public RunError {
 public:
  // The message names the signal, the last step completed and its model time.
  Interrupted(int signal, int step, double time);
  int exit_status() const { return 128 + signal_; }

 private:
  int signal_;
};

}  // namespace twolayer
