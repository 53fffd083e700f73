#pragma once
// The command line of twolayer-deck (CLI11) and the deck it asks for. Apart from the executable so
// that the fuzz target can drive the same parser and recipes with any arguments.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/decks/deck.hpp"
#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/time_step_judgement.hpp"

namespace twolayer {

using Recipe = std::function<std::string(DeckSpectra&)>;

struct DeckCommand {
  DeckParameters run;
  DeckRunOptions run_options;   // the simulator's options the time step is judged for
  std::vector<Recipe> recipes;  // in the order given
  std::string output;           // empty: standard output
  bool quiet = false;  // no description of the deck (its warnings are still given)
  // -1: make the deck; otherwise the program ends with this status (0 after --help, 2 for a
  // usage error), the text already written to the streams.
  int exit_status = -1;
};

// Parses argv[1 .. argc-1]; help goes to `out`, a usage error to `err`.
DeckCommand parse_deck_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

struct MadeDeck {
  Deck deck;
  std::vector<std::string> account;   // one line per recipe
  std::vector<std::string> warnings;  // what the recipes made that the grid or the period cannot hold
};

// Applies the recipes to a flat still state and synthesises the grid values. Throws
// std::invalid_argument with the reason when a parameter or a recipe is refused, or when the
// recipes give a value that is not a finite number (a deck the simulator would refuse).
MadeDeck make_deck(const DeckCommand& command);

}  // namespace twolayer
