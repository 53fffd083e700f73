// twolayer-deck: writes an input deck of the simulator from one or more recipes, which superpose
// (a recipe may be given several times, each with its own options):
//
//   twolayer-deck -o fort.10 --nstep 400 packet --on interface -k 10 packet --on surface -k 6 -x 1 ripple -k 20

#include <algorithm>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/bottom_expansion.hpp"
#include "io/message_text.hpp"
#include "io/standard_streams.hpp"
#include "tools/decks/data_recipes.hpp"
#include "tools/decks/deck_command.hpp"

int main(int argc, char** argv) {
  using namespace twolayer;
  // Before any file is opened: a closed standard output would otherwise become the deck file.
  if (!open_standard_descriptors()) return 1;
  const DeckCommand command = parse_deck_command(argc, argv, std::cout, std::cerr);
  if (command.exit_status >= 0) return command.exit_status;
  const DeckParameters& run = command.run;

  try {
    const MadeDeck made = make_deck(command);
    if (command.output.empty()) {
      write_deck(std::cout, made.deck);
      std::cout.flush();
      if (!std::cout) throw std::runtime_error("could not write the deck to standard output");
    } else {
      std::ofstream file(command.output);
      if (!file) throw std::runtime_error("cannot create " + path_text(command.output));
      write_deck(file, made.deck);
      file.close();
      if (!file) throw std::runtime_error("could not write " + path_text(command.output));
    }

    if (!command.quiet) {
      std::cerr << "deck: N = " << run.points() << ", DT = " << shortest(run.dt()) << ", NSTEP = " << run.NSTEP
                << " (to time " << shortest(run.NSTEP * run.dt()) << "), HUPPER = " << shortest(run.HUPPER)
                << ", HLOWER = " << shortest(run.HLOWER) << ", RHOR = " << shortest(run.RHOR) << '\n';
      for (const auto& line : made.account) std::cerr << "  " << line << '\n';
      std::cerr << "  " << time_step_account(made.deck, command.run_options) << '\n';
    }
    // Warnings are given each on a line of its own starting "twolayer-deck: warning:" (its further
    // lines indented), so that a program driving the tool can pass them on. -q leaves out the
    // description and the time-step judgement (the simulator's refusal of the time step included),
    // not the other warnings.
    std::vector<std::string> warnings = made.warnings;
    if (!command.quiet)
      if (const std::string w = time_step_warnings(made.deck, command.run_options); !w.empty()) warnings.push_back(w);
    // The bottom acts from order 2 on; whether and from which order its expansion converges: judged
    // at the run's order when --order is given, else which order it needs.
    const BottomReach reach = bottom_reach_of_grid(made.deck.bottom, run.HUPPER, run.HLOWER, run.RHOR);
    const DeckRunOptions& options = command.run_options;
    const bool order_given =
        std::find(options.assumed.begin(), options.assumed.end(), "--order") == options.assumed.end();
    const std::string w = !order_given          ? bottom_reach_advice(reach)
                          : options.order >= 2 ? bottom_reach_warning(reach, options.order)
                                               : std::string();
    if (!w.empty()) warnings.push_back(w);
    // What the run's filter would damp of this deck (the simulator says the same at its start).
    for (std::string& share : filtered_share_judgement(made.deck, options)) warnings.push_back(std::move(share));
    // The simulator's own reading of the deck with those options, so that a deck it would refuse
    // gets its message here already.
    if (const std::string refusal = simulator_refusal(made.deck, command.run_options, !command.quiet);
        !refusal.empty())
      warnings.push_back("twolayer " + command.run_options.options_text(run.points()) + " refuses this deck:\n" +
                         refusal);
    for (const std::string& w : warnings) {
      std::cerr << "twolayer-deck: warning: ";
      for (const char c : w) std::cerr << c << (c == '\n' ? "  " : "");
      std::cerr << '\n';
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "twolayer-deck: not enough memory for a deck of " << run.points() << " points\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "twolayer-deck: " << one_line(e.what()) << '\n';
    return 1;
  }
  return 0;
}
