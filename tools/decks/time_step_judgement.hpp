#pragma once
// The deck tool's judgement of a deck's time step: the simulator's own limit (the stepper's,
// model/time_step_limit.hpp) for the run options the deck will be run with. The deck does not carry
// them, so the tool takes the simulator's --order, --stream, --scheme, --filter and --filter-cut and
// says which it assumed at the simulator's defaults. At order >= 2 the limit needs the surface
// velocity of the initial state: the tool measures it on the deck it made, as the run will.

#include <string>
#include <vector>

#include "model/spectral_filter.hpp"
#include "model/time_step_limit.hpp"
#include "tools/decks/deck.hpp"

namespace twolayer {

// The simulator's options that decide the time-step limit.
struct DeckRunOptions {
  int order = 1;
  double stream = kDefaultStream;
  std::string scheme = "rk4";
  FilterSettings filter{};
  std::vector<std::string> assumed;  // the options not given (taken at the simulator's defaults)

  // "--order 2 --stream 0.035 --scheme rk4 --filter smooth --filter-cut 512" (the filter resolved).
  std::string options_text(int points) const;
};

// The limit the simulator will hold DT of `deck` to when run with `options`.
StepLimit deck_time_step_limit(const Deck& deck, const DeckRunOptions& options);

// One line for the deck's description: the limit, the options it is judged for and which of them
// were assumed.
std::string time_step_account(const Deck& deck, const DeckRunOptions& options);

// The simulator's start warnings on what its filter, resolved for `options`, damps of the deck's
// state and bottom (model/filter_share.hpp): none when it damps at most 1 % or has no filter.
std::vector<std::string> filtered_share_judgement(const Deck& deck, const DeckRunOptions& options);

// Warnings about the time step, empty when the simulator accepts it: DT, the limit, its parts, and
// (classic order-1 limit) what the limit would be without the stream.
std::string time_step_warnings(const Deck& deck, const DeckRunOptions& options = {});

}  // namespace twolayer
