// twolayer: runs the deck of unit 10 (fort.10, or the file named by FORT10) and writes the
// free-surface spectrum to unit 11 and the surface and interface elevations to unit 16. With no
// option it is the classic program: a 4096-point grid, the linear expansion, the classic forcing
// flow and the smooth window.

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/standard_streams.hpp"
#include "run/command_line.hpp"
#include "run/interrupt.hpp"
#include "run/simulation.hpp"

namespace {

constexpr int kRunFailure = 1;

// Every message is one line on standard error, whatever path or text it quotes.
void report(const char* prefix, const char* message) {
  std::fprintf(stderr, "%s%s\n", prefix, twolayer::one_line(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard output would otherwise become a result file.
  if (!twolayer::open_standard_descriptors()) return kRunFailure;

  const twolayer::CommandLine line = twolayer::parse_command_line(argc, argv, std::cout, std::cerr);
  if (line.exit_status >= 0) return line.exit_status;

  try {
    twolayer::run_simulation(line.settings);
  } catch (const twolayer::Interrupted& e) {
    report("", e.what());
    return e.exit_status();  // 128 + the signal: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP
  } catch (const twolayer::RunError& e) {
    report("", e.what());
    return kRunFailure;
  } catch (const std::bad_alloc&) {
    report("twolayer: ", "not enough memory for the run");
    return kRunFailure;
  } catch (const std::exception& e) {
    report("twolayer: ", e.what());
    return kRunFailure;
  }
  return 0;
}
