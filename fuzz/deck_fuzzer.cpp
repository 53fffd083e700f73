// libFuzzer target over the program's three inputs, told apart by the first word of the input:
// - "twolayer ..." : the words that follow are the simulator's command line. It must be either
//   accepted with settings a run can use (grid and order within their bounds, a NetCDF name not
//   empty), or end with status 0 (help, version) or 2 (usage error).
// - "twolayer-deck ...": the words are the deck tool's command line (run options and recipe
//   arguments). A deck it makes must hold finite values only, else it is refused with a one-line
//   message.
// - any other bytes: the deck of a 16-point run, read by the list-directed reader and checked by
//   INIT. A deck must be either accepted, leaving a usable start-up state, or refused with a
//   RunError whose message is one line of printable text (two for the classic grid-size and
//   time-step messages: the classic line word for word, then the explanation).
// A crash, a sanitizer report, another exception or a hang is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/init.hpp"
#include "model/time_step_limit.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "model/two_layer_model.hpp"
#include "run/command_line.hpp"
#include "spectral/indexing.hpp"
#include "tools/decks/deck_command.hpp"

namespace {

// A broken promise of the start-up state: abort, which libFuzzer reports with the input.
void require(bool holds) {
  if (!holds) std::abort();
}

bool printable_line(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// The words of `text` (separated by blanks and line ends) as an argument vector after `program`.
std::vector<std::string> words_of(std::string_view text, const char* program) {
  std::vector<std::string> words{program};
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && (text[k] == ' ' || text[k] == '\n')) ++k;
    const std::size_t start = k;
    while (k < text.size() && text[k] != ' ' && text[k] != '\n') ++k;
    if (k > start) words.emplace_back(text.substr(start, k - start));
  }
  return words;
}

std::vector<const char*> argv_of(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return argv;
}

void fuzz_run_options(std::string_view text) {
  using namespace twolayer;
  // --restart reads the file it names: the fuzzer does not open files (a path such as /dev/zero
  // would only test the machine).
  if (text.find("--restart") != std::string_view::npos) return;
  const auto words = words_of(text, "twolayer");
  const auto argv = argv_of(words);
  std::ostringstream out, err;
  const CommandLine line = parse_command_line(static_cast<int>(words.size()), argv.data(), out, err);
  if (line.exit_status >= 0) {
    require(line.exit_status == 0 || (line.exit_status == 2 && !err.str().empty()));
    return;
  }
  const RunSettings& s = line.settings;
  require(settings_problem(s).empty());
  require(s.points >= 16 && s.points <= kMaxPoints && (s.points & (s.points - 1)) == 0);
  require(s.order >= 1 && s.order <= kMaxOrder);
  for (double v : {s.forcing.USTRM, s.forcing.OMEGA, s.forcing.QSRC, s.forcing.XSRC, s.forcing.YSRC})
    require(std::isfinite(v));
  require(text.find("--netcdf") != std::string_view::npos || s.netcdf.empty());
}

void fuzz_deck_tool(std::string_view text) {
  using namespace twolayer;
  const auto words = words_of(text, "twolayer-deck");
  const auto argv = argv_of(words);
  std::ostringstream out, err;
  const DeckCommand command = parse_deck_command(static_cast<int>(words.size()), argv.data(), out, err);
  if (command.exit_status >= 0) {
    require(command.exit_status == 0 || (command.exit_status == 2 && !err.str().empty()));
    return;
  }
  if (command.run.m > 6) return;  // larger grids only cost time: the recipes do the same per point
  MadeDeck made;
  try {
    made = make_deck(command);
  } catch (const std::invalid_argument& e) {
    require(printable_line(e.what()));
    return;
  }
  for (const auto* field : {&made.deck.eta, &made.deck.phi, &made.deck.zeta, &made.deck.psi, &made.deck.bottom})
    for (double v : *field) require(std::isfinite(v));
  std::ostringstream deck;
  write_deck(deck, made.deck);
}

bool refusal_message(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return printable_line(text);
  const std::string_view first = text.substr(0, end);
  const bool classic = first == "NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION" || first == " TIME STEP TOO LARGE ";
  return classic && printable_line(text.substr(end + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace twolayer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 14) == "twolayer-deck ") {
    fuzz_deck_tool(input.substr(14));
    return 0;
  }
  if (input.substr(0, 9) == "twolayer ") {
    fuzz_run_options(input.substr(9));
    return 0;
  }
  constexpr int kPoints = 16;  // m = 3: a deck of 20 records
  const Forcing F{};
  DeckContents contents;
  try {
    ListReader deck = ListReader::from_text(std::string(reinterpret_cast<const char*>(data), size), "deck fort.10");
    contents = INIT(deck, kPoints, 1, F);
  } catch (const RunError& e) {
    require(refusal_message(e.what()));
    return 0;
  }
  const Params& P = contents.P;
  const double TREF = contents.TREF;
  TwoLayerModel model(P, F, true, contents.grid.bottom);
  const State S = model.analyse(contents.grid);
  // Accepted: the sizes are those of the grid, the time step is positive and within its limit, the
  // layer values are finite and non-negative, and the truncated band of the state is clear.
  require(P.points() == kPoints && P.grid_exponent() == 3);
  require(P.NDIV > 0 && TREF > 0.0 && P.DT > 0.0 && step_limit(Scheme::rk4, StepFigures{P.points(), 1, F.USTRM, P.points() / 4.0, 0.0}).holds(P.DT));
  for (double v : {TREF, P.HUPPER, P.HLOWER, P.RHOR}) require(std::isfinite(v) && v >= 0.0);
  for (const std::span<const cplx> field : {std::span<const cplx>(S.ETA), std::span<const cplx>(S.POTFS),
                                           std::span<const cplx>(S.ZETA), std::span<const cplx>(S.PSI), model.bottom()})
    for (int i = band_begin(P); i < band_end(P); ++i) require(field[static_cast<std::size_t>(i)] == cplx{});
  return 0;
}
