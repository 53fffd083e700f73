#pragma once
// How a run meets the signals that would otherwise kill it half-way through a record.
//
// SIGINT, SIGTERM and SIGHUP (the run's terminal went away): the handler only records the signal.
// The time loop looks at it after each step's records are written, closes the result files and
// stops, so fort.11 and fort.16 hold the complete records of the steps done. A second signal while the run winds down takes its default
// effect. A signal that was ignored when the run started stays ignored: a shell script's
// background command (`twolayer &` without job control) has SIGINT ignored, so that a Ctrl-C
// meant for the script does not reach it; SIGTERM (plain `kill`) stops such a run.
//
// SIGXFSZ and SIGPIPE: ignored, so that a file-size limit (ulimit -f) makes the write fail with
// "File too large" and a pipe whose reader has gone (`twolayer | head -1`, a unit on a FIFO) makes
// it fail with "Broken pipe"; the writers report that as any failed write (status 1) instead of the
// process being killed without a message.
//
// SIGQUIT keeps its default effect, an immediate stop with a core dump: it is the conventional
// way (Ctrl-\) to stop a program at once for debugging, for instance a run stuck inside a step,
// when the orderly stop at the end of the step is not wanted.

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

  // SIGINT, SIGTERM or SIGHUP once one has arrived, otherwise 0.
  int received() const;
};

// "SIGINT", "SIGTERM", "SIGHUP", or "signal n".
std::string signal_name(int signal);

// The run stopped at a step boundary on a signal. The program exits with 128 + the signal number
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), as a shell reports a job stopped by that signal.
class Interrupted : public RunError {
 public:
  // The message names the signal, the last step completed and its model time.
  Interrupted(int signal, int step, double time);
  int exit_status() const { return 128 + signal_; }

 private:
  int signal_;
};

}  // namespace twolayer
