#pragma once
// The options of twolayer, parsed into RunSettings (CLI11). Apart from the executable so that the
// fuzz target can drive the same parser with any arguments.

#include <ostream>

#include "io/run_settings.hpp"

namespace twolayer {

struct CommandLine {
  RunSettings settings;
  // -1: run with `settings`; otherwise the program ends with this status (0 after --help or
  // --version, 2 for bad options), the text already written to the streams.
  int exit_status = -1;
};

// Parses argv[1 .. argc-1]. Help and version go to `out`; a usage error goes to `err` as one
// message followed by the pointer to --help, as CLI11 writes it.
CommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace twolayer
