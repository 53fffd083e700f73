#include "run/interrupt.hpp"

#include <csignal>

#include "io/number_text.hpp"

namespace twolayer {
namespace {

volatile std::sig_atomic_t g_received = 0;

void record_signal(int signal) { g_received = signal; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

struct Saved {
  struct sigaction interrupt, terminate, file_size;
};
Saved g_saved;

struct sigaction& saved_for(int signal) { return signal == SIGINT ? g_saved.interrupt : g_saved.terminate; }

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
  sigaction(SIGXFSZ, &ignore, &g_saved.file_size);
}

RunSignals::~RunSignals() {
  for (int signal : kStopSignals) sigaction(signal, &saved_for(signal), nullptr);
  sigaction(SIGXFSZ, &g_saved.file_size, nullptr);
}

int RunSignals::received() const { return g_received; }

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

Interrupted::Interrupted(int signal, int step, double time)
    : RunError("interrupted by " + signal_name(signal) + " after time step " + std::to_string(step) +
               " (model time " + number_text(time) + "); the run stops with the records of that step written"),
      signal_(signal) {}

}  // namespace twolayer
