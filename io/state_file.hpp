#pragma once
// The state file of --save-state and --restart (docs/restart.md): a deck that any run reads, with
// the grid values of eta, phi, zeta and psi synthesised from the state and the bottom's own deck
// values, followed by what a deck lacks:
//   record 5+N            format 1, the step done and the model time at its end
//   record 6+N            the options in force: order, stream, omega, source strength,
//                         source x, source z, window (1 on, 0 off, 2 sponge)
//   record 7+N            with the sponge only: its width and peak rate (the records below move
//                         down by one)
//   records 7+N ..        one per kept wavenumber, in index order (spectral/indexing.hpp): the
//                         index and the real and imaginary parts of ETA, POTFS, ZETA and PSI
//   last record           the step again and the number of coefficient records, so that a file
//                         cut anywhere is refused
// Reals are the shortest text that reads back to the same double: the coefficients and the time
// read back bit for bit, and a restarted run continues exactly where the saving run was.
// (Grid values do not: analysis after synthesis changes the last bits.)

#include <span>
#include <string>
#include <vector>

#include "evolution/state.hpp"
#include "io/list_input.hpp"
#include "io/replace_file.hpp"
#include "io/run_settings.hpp"
#include "model/runge_kutta.hpp"
#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The options a state file records (those a restart takes unless the command line gives them).
struct SavedOptions {
  int points = 0;
  int order = 1;
  Forcing forcing{};
  bool window = true;
  bool sponge = false;  // --window sponge, with its width and peak rate
  double sponge_width = 0.0, sponge_rate = 0.0;
};

// What follows the deck's records in a state file.
struct SavedState {
  Clock clock;
  SavedOptions options;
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
  void save(const char* path, const Clock& clock, const State& y, int steps_left, FourierTransform& T);

 private:
  void put(double value);
  void put(long value);
  void put_text(const char* text);
  void end_record();

  Params P_;
  double TREF_;
  std::vector<double> bottom_;
  SavedOptions options_;
  std::vector<cplx> grid_[4];
  std::vector<char> text_;
  std::size_t used_ = 0;
  FileReplacer replacer_;
};

// Reads the saved state that follows the deck records of a state file (the deck records read by
// INIT, with parameter block P). Throws RunError naming the file, the record and the line when
// the saved state is missing, cut short or not of this grid.
SavedState read_saved_state(ListReader& file, const Params& P);

// The options and the clock recorded in the state file at `path` (its grid from record 1).
// Throws RunError as read_saved_state does.
SavedState read_saved_options(const std::string& path);

}  // namespace twolayer
