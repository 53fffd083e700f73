#pragma once
// "--strem: did you mean --stream?": after a command line is refused, the words it did not know
// that are a slip of the keyboard away from an option or a subcommand of the program. Shared by
// the simulator's and the deck tool's command lines.

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace twolayer {

// The name among `names` closest to `word` by edits (an insertion, a deletion, a substitution or
// two neighbours swapped each count one), compared without leading dashes and without an
// "=value"; empty for a number or a word of fewer than 3 letters, when none is within 1 edit (names of up to 4 letters) or 2 (longer ones), or
// when the closest is `word` itself.
std::string closest_name(const std::string& word, const std::vector<std::string>& names);

// For each word left over by a refused parse of `app` (its subcommands' included) that is close to
// one of their long options or subcommand names, a line "PROGRAM: WORD: did you mean NAME?".
void suggest_names(const CLI::App& app, const std::string& program, std::ostream& err);

}  // namespace twolayer
