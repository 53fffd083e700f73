#pragma once
// The state file of --save-state and --restart (docs/restart.md): a deck that any run reads, with
// the grid values of eta, phi, zeta and psi synthesised from the state and the bottom's own deck
// values, followed by what a deck lacks (format 2):
//   record 5+N            format 2, the step done and the model time at its end
//   record 6+N            the number K of option records that follow
//   K records             one option in force each, as the command line writes it ("--filter sharp",
//                         "--energy"; io/carried_options.hpp)
//   a record              the budget's running totals: the energy the filter removed so far, the
//                         alarm's reference and whether it was taken (1) or not (0)
//   a record              the sizes in bytes of the result files when the state was saved (units 11,
//                         16, 12, 13, 17, the NetCDF file; -1: not measured, as in a checkpoint)
//   records ..            a plane grid's rows 1 .. NY-1 (row 0 is the deck's), one record a point
//                         as in the deck: eta, phi, zeta, psi, bottom; none for one row
//   records ..            one per kept wavenumber, in index order (spectral/indexing.hpp): the
//                         index and the real and imaginary parts of ETA, POTFS, ZETA and PSI
//   a record              the step again and the number of coefficient records
//   last line             the FNV-1a 64-bit checksum of every byte before it, in 16 hex digits
// Reals are the shortest text that reads back to the same double: the coefficients and the time
// read back bit for bit, and a restarted run continues exactly where the saving run was.
// (Grid values do not: analysis after synthesis changes the last bits.) Format 1 files (the clock,
// seven options and the coefficients, no checksum) are still read.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "evolution/state.hpp"
#include "io/list_input.hpp"
#include "io/replace_file.hpp"
#include "io/run_settings.hpp"
#include "model/runge_kutta.hpp"
#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The result files a continued run may append to, in the order a state file lists their sizes.
enum ResultFile : std::size_t { kUnit11, kUnit16, kUnit12, kUnit13, kUnit17, kNetcdfFile, kResultFiles };

// What a continued run takes beside the state and its options.
struct RunningTotals {
  double removed_total = 0.0;      // the energy the filter removed in all steps so far
  double absorbed_total = 0.0;     // the energy the window or the sponge absorbed so far
  double source_work_total = 0.0;  // the work of the source so far
  double stream_work_total = 0.0;  // the work of the stream so far
  double initial_energy = 0.0;     // E(0): the energy the run's first part started with
  double largest_energy = 0.0;     // the largest |energy| so far (the alarm's scale)
  bool have_reference = false;     // whether the saving run kept the budget (then the above hold)
};
using ResultSizes = std::array<std::int64_t, kResultFiles>;
inline constexpr ResultSizes kSizesUnknown{-1, -1, -1, -1, -1, -1};

// What follows the deck's records in a state file.
struct SavedState {
  int format = 2;
  Clock clock;
  int steps_left = 0;  // NSTEP of record 2: the steps the saving run had left
  // The saved options as command-line words, and the line of the record of each option (messages).
  std::vector<std::string> option_words;
  std::vector<std::pair<std::string, long>> option_lines;
  RunningTotals totals;
  ResultSizes sizes = kSizesUnknown;
  // A plane's bottom on rows 1 .. NY-1, row after row (row 0 is the deck's); empty for one row.
  std::vector<double> bottom_across;
  State state;
};

// Formats and writes state files. Everything is sized when it is made, so that saving a state
// during the time loop allocates nothing: the text of the whole file is assembled in one buffer
// and replaces FILE whole (io/replace_file.hpp), so that FILE is never a half-written state.
class StateFileWriter {
 public:
  // P, TREF: the run's parameter block and the deck's TREF (DT = TREF/NDIV reads back exactly);
  // bottom: the bottom's grid values as the deck gave them; settings: the options in force.
  StateFileWriter(const Params& P, double TREF, std::span<const double> bottom, const RunSettings& settings);

  // Writes the state y at the end of step clock.step to `path`; NSTEP in record 2 is
  // `steps_left`, the steps that remained of the saving run. Throws RunError naming the file
  // when it cannot be written (the partial file is removed).
  void save(const char* path, const Clock& clock, const State& y, int steps_left, const RunningTotals& totals,
            const ResultSizes& sizes, FourierTransform& T);

 private:
  void put(double value);
  void put(long value);
  void put_text(const char* text);
  void put_raw(const std::string& text);
  void end_record();

  Params P_;
  double TREF_;
  std::vector<double> bottom_;
  std::string options_;  // the option records, formed once
  std::vector<cplx> grid_[4];
  std::vector<char> text_;
  std::size_t used_ = 0;
  FileReplacer replacer_;
};

// The whole of the state file at `path`, read once (a named pipe or `<(cat s.st)` works). Throws
// RunError naming the file when it cannot be read.
std::string read_state_text(const std::string& path);

// Reads the saved state from `text`, the state file `name`, whose deck records `deck` has read
// with parameter block P (the run's INIT). Throws RunError naming the file, the line and the
// reason when the saved state is missing, cut short, altered (checksum), not of this grid, or a
// field is out of its range.
SavedState read_saved_state(const std::string& text, ListReader& deck, const Params& P);

// The clock and options of the state file `name` with contents `text`, the state itself not kept.
// Throws RunError as read_saved_state does.
SavedState read_saved_options(const std::string& text, const std::string& name);

}  // namespace twolayer
