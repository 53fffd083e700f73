// libFuzzer target: any bytes as the deck of a 16-point run, read by the list-directed reader and
// checked by INIT. A deck must be either accepted, leaving a usable start-up state, or refused with
// a RunError whose message is one line of printable text (two for the classic grid-size and
// time-step messages: the classic line word for word, then the explanation). A crash, a sanitizer report, another
// exception or a hang is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/init.hpp"
#include "model/time_step_limit.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/indexing.hpp"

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
  require(P.NDIV > 0 && TREF > 0.0 && P.DT > 0.0 && P.DT <= time_step_limit(P.points(), F.USTRM));
  for (double v : {TREF, P.HUPPER, P.HLOWER, P.RHOR}) require(std::isfinite(v) && v >= 0.0);
  for (const std::span<const cplx> field : {std::span<const cplx>(S.ETA), std::span<const cplx>(S.POTFS),
                                           std::span<const cplx>(S.ZETA), std::span<const cplx>(S.PSI), model.bottom()})
    for (int i = band_begin(P); i < band_end(P); ++i) require(field[static_cast<std::size_t>(i)] == cplx{});
  return 0;
}
