#pragma once
// The options a continued run takes from the run it continues: every option that shapes the
// physics, the schedules and the records, each as the text the command line takes. A state file
// holds them (io/state_file.hpp); `--restart` parses them as if they had been given again, and
// compares an option the command line gives with the saved one (run/command_line.cpp).
//
// This table is the one list: an option that shapes a run is added here, and a restart carries,
// compares and names it.

#include <span>
#include <string>
#include <vector>

#include "io/run_settings.hpp"

namespace twolayer {

struct CarriedOption {
  const char* name;  // the command-line option, e.g. "--filter"
  bool flag;         // a flag (text "on" or "off") rather than an option with a value
  // A continuation may change it (the steps, the output schedule, the output files): a new value
  // is named at the start; any other option given with another value is refused.
  bool may_change;
  // The value in `settings` as the command line writes it; empty when the option is not set.
  std::string (*text)(const RunSettings& settings);
  // An option of a plane grid only: one row leaves it out, so that a row's state file holds the
  // options it always held.
  bool plane_only = false;
};

// Every carried option, in the order a state file lists them.
std::span<const CarriedOption> carried_options();

// The entry named `name`, or null.
const CarriedOption* carried_option(std::string_view name);

// The words that give `settings` again on a command line: "--filter", "sharp", "--energy", ...;
// options that are not set (empty text, a flag that is off) are left out.
std::vector<std::string> option_words(const RunSettings& settings);

// The options of a state file read with the meaning they had when it was written: `--filter auto`,
// which a state file holds only from before the rate filter became the default at order >= 2, is
// the per-step smooth filter there (off at order 1), so that a continuation keeps its filter.
void read_earlier_meanings(std::vector<std::string>& words);

// The two options of the output schedule exclude each other: giving one replaces both.
bool same_schedule_group(std::string_view a, std::string_view b);

}  // namespace twolayer
