#pragma once
// List-directed input, record by record, as a Fortran READ(unit,*) reads it:
// - each record starts at the beginning of a new line;
// - values are separated by blanks, commas or line ends; a short line continues on the next ones;
// - values after the last one a record needs, on the line where it ends, are ignored (comments);
// - reals accept E, D, e and d exponents; r*value repeats a value r times;
// - an integer item must be written as an integer.
// - a carriage return followed by more text after a record's last value is refused: CR-only line
//   ends are not supported (CRLF is).
// Errors (missing file, end of file inside a record, a value that does not parse) throw RunError
// naming the file, the record (as the caller describes it) and the line.
//
// A file is read as a stream, a chunk at a time: reading stops after the last record the caller
// asks for, whatever follows it, and no token is read beyond the length of any number, so an
// endless or huge input (/dev/zero) is refused at once with flat memory.

#include <memory>
#include <span>
#include <string>

namespace twolayer {

class ListReader {
 public:
  // Opens the file at `path` and reads its first chunk; `name` is how messages refer to it (e.g.
  // "deck fort.10").
  static ListReader open(const std::string& path, const std::string& name);
  // Reads from text held in memory (tests, fuzzing).
  static ListReader from_text(std::string text, const std::string& name);

  // One record of values; kinds[i] is 'r' (real) or 'i' (integer); integers are returned as exact
  // doubles in values. `record` names the record in messages (e.g. "record 2 (NDIV, NSTEP)").
  void read(const char* kinds, std::span<double> values, const std::string& record);

  // One-based number of the line where the next record starts.
  long next_line() const;
  // True when nothing but blanks and line ends is left: there is no further record. Reads on
  // through the blanks and line ends.
  bool at_end();
  // Value `index` of the last record as it is written in the input (e.g. "1e-400", read as 0).
  const std::string& text_of(std::size_t index) const;
  // How messages refer to the input.
  const std::string& name() const;

  ListReader(ListReader&&) noexcept;
  ListReader& operator=(ListReader&&) noexcept;
  ~ListReader();

 private:
  struct State;
  explicit ListReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace twolayer
