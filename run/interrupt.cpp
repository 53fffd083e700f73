#include "run/interrupt.hpp"

#include <csignal>

#include "io/number_text.hpp"

namespace twolayer {
namespace {

volatile std::sig_atomic_t g_received = 0;

void record_signal(int signal) { g_received = signal; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that would kill the run at a failed write: the write fails with EFBIG or EPIPE instead,
// which the writers report like any other failed write.
constexpr int kWriteSignals[] = {SIGXFSZ, SIGPIPE};

struct Saved {
  struct sigaction interrupt, terminate, hang_up, file_size, pipe;
};
Saved g_saved;

struct sigaction& saved_for(int signal) {
  switch (signal) {
    case SIGINT: return g_saved.interrupt;
    case SIGTERM: return g_saved.terminate;
    case SIGHUP: return g_saved.hang_up;
    case SIGXFSZ: return g_saved.file_size;
    default: return g_saved.pipe;
  }
}

}  // namespace

RunSignals::RunSignals() {
  g_received = 0;
  struct sigaction stop {};
  stop.sa_handler = record_signal;
  sigemptyset(&stop.sa_mask);
  // SA_RESTART: a write in progress completes rather than failing with EINTR. SA_RESETHAND: the
  // next signal of the same kind kills the run.
  stop.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal : kStopSignals) {
    sigaction(signal, nullptr, &saved_for(signal));
    if (saved_for(signal).sa_handler != SIG_IGN) sigaction(signal, &stop, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : kWriteSignals) sigaction(signal, &ignore, &saved_for(signal));
}

RunSignals::~RunSignals() {
  for (int signal : kStopSignals) sigaction(signal, &saved_for(signal), nullptr);
  for (int signal : kWriteSignals) sigaction(signal, &saved_for(signal), nullptr);
}

int RunSignals::received() const { return g_received; }

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGHUP) return "SIGHUP";
  return "signal " + std::to_string(signal);
}

Interrupted::Interrupted(int signal, int step, double time)
    : RunError("interrupted by " + signal_name(signal) + " after time step " + std::to_string(step) +
               " (model time " + number_text(time) + "); the run stops with its records up to that step written"),
      signal_(signal) {}

}  // namespace twolayer
