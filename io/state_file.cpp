/*
 * Writes and reads the restart state file, a text file that starts as an ordinary deck (record 1 u
 * and m, NDIV and the steps left, v and TREF, the layer depths and density ratio, then one
 * five-value record per point of row 0) and continues with a trailer: format, clock, carried
 * options, budget totals, result file sizes, a plane's remaining rows, the kept coefficients, an
 * end record and an FNV-1a checksum. StateFileWriter builds the whole text in one buffer sized in
 * its constructor and hands it to replacer_. read_state_text loads a file. read_saved_state then
 * reads its trailer after the caller has read the deck, while read_saved_options reads the deck
 * itself through deck_of and skips the state. Both go through read_trailer, which reads line by
 * line with Trailer and names the file, line and record in every refusal.
 */
#include "io/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "io/carried_options.hpp"
#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// The format number written in record 5 + NX; read_trailer accepts this one or format 1.
constexpr int kFormat = 2;
// Room for one item: a blank and the longest shortest round-trip text of a double.
constexpr std::size_t kItemRoom = 26;
// The room allowed for one record's comment: put_text cuts a comment to 156 characters, so with
// its two blanks and the newline it takes at most 159 bytes.
constexpr std::size_t kCommentRoom = 160;
// A state file of the largest grid is some hundred megabytes; beyond this it is not one.
constexpr std::size_t kMaxStateBytes = std::size_t{1} << 31;
// One below INT_MAX, so a loaded clock can still count one more step without overflowing int.
constexpr int kMaxStep = INT_MAX - 1;  // the last step a saved clock may hold: the next one must count

// Coefficient records: the kept columns of every kept row.
int kept_count(const Params& P) {
  // The kept columns are the nonnegative ones, 0 .. last_positive, plus the negative ones,
  // first_negative .. points_x - 1; for instance last_positive 10 and first_negative 54 of 64
  // points give 11 + 10 = 21.
  const int columns = last_positive(P) + 1 + (P.points_x() - first_negative(P));
  const int rows = P.kmax_y() + 1 + (P.points_y() - first_negative_row(P));
  return columns * rows;
}

// "64 points", or "64 x 16 points" for a plane.
std::string grid_text(const Params& P) {
  // Gives "64 points" for the x-z model and "64 x 16 points" for a plane.
  return std::to_string(P.points_x()) + (P.plane() ? " x " + std::to_string(P.points_y()) : "") + " points";
}

// FNV-1a, 64 bits: any single changed byte changes it.
std::uint64_t checksum(std::string_view bytes) {
  // These are the standard 64-bit FNV offset basis and prime.
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    // The XOR comes before the multiply, which is the FNV-1a order. The cast to unsigned char
    // stops bytes above 127 from sign-extending.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// The constructor copies the bottom, lays out the options text once and sizes grid_ and text_ up
// front, so each save only rewrites the buffer.
StateFileWriter::StateFileWriter(const Params& P, double TREF, std::span<const double> bottom,
                                 const RunSettings& settings)
    : P_(P),
      TREF_(TREF),
      bottom_(bottom.begin(), bottom.end()),
      replacer_(settings.save_state.size() + 32) {  // FILE.<step>.tmp: room for any step
  // A word counts as a name when it starts with "--" and is a carried option. Each name starts a
  // new line and its values follow after blanks, so "--order", "3", "--window", "on" become
  // "--order 3\n--window on".
  const std::vector<std::string> words = option_words(settings);
  std::size_t count = 0;
  for (const std::string& word : words) {
    const bool name = word.rfind("--", 0) == 0 && carried_option(word) != nullptr;
    if (name && !options_.empty()) options_ += '\n';
    if (!name) options_ += ' ';
    options_ += word;
    count += name ? 1 : 0;
  }
  // This prefixes the count record, for example "2  options in force, one a record\n". The block
  // ends with a newline only when some option is present, so with none it is that single record.
  options_ = std::to_string(count) + "  options in force, one a record\n" + options_ + (count > 0 ? "\n" : "");
  const auto n = static_cast<std::size_t>(P.points());
  for (auto& g : grid_) g.resize(n);
  // Upper bounds: 12 header values, 5 per grid point, 9 per coefficient record and 16 more; 10
  // fixed records, one per point, one per coefficient and the checksum. put_text, put_raw and
  // end_record write without checking the size, so this estimate must cover everything save
  // writes.
  const std::size_t items = 12 + 5 * n + 9 * static_cast<std::size_t>(kept_count(P)) + 16;
  const std::size_t records = 10 + n + static_cast<std::size_t>(kept_count(P)) + 1;
  text_.resize(items * kItemRoom + records * kCommentRoom + options_.size());
}

void StateFileWriter::put(double value) {
  // Values on a line are separated by one blank. None is put at the start of a line or at the
  // start of the buffer.
  if (used_ > 0 && text_[used_ - 1] != '\n') text_[used_++] = ' ';
  // std::to_chars without a format writes the shortest text that reads back to the same double.
  // kItemRoom leaves room for the longest such text plus its blank.
  used_ = static_cast<std::size_t>(std::to_chars(text_.data() + used_, text_.data() + text_.size(), value).ptr -
                                   text_.data());
}

void StateFileWriter::put(long value) {
  if (used_ > 0 && text_[used_ - 1] != '\n') text_[used_++] = ' ';
  used_ = static_cast<std::size_t>(std::to_chars(text_.data() + used_, text_.data() + text_.size(), value).ptr -
                                   text_.data());
}

// A comment after the values a record needs (the reader ignores the rest of the line).
void StateFileWriter::put_text(const char* text) {
  // The clamp keeps a comment, its two leading blanks and the record's newline inside
  // kCommentRoom.
  const std::size_t size = std::min(std::strlen(text), kCommentRoom - 4);
  text_[used_++] = ' ';
  text_[used_++] = ' ';
  std::memcpy(text_.data() + used_, text, size);
  used_ += size;
}

// This copies the prepared options block as it stands; its records already end in newlines.
void StateFileWriter::put_raw(const std::string& text) {
  std::memcpy(text_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void StateFileWriter::end_record() { text_[used_++] = '\n'; }

// The records must come in exactly the order read_trailer and deck_of read them. The whole text is
// rebuilt from byte 0 on every call, so one writer serves every checkpoint.
void StateFileWriter::save(const char* path, const Clock& clock, const State& y, int steps_left,
                           const RunningTotals& totals, const ResultSizes& sizes, FourierTransform& T) {
  const int nx = P_.points_x();
  const auto fields = y.fields();
  for (std::size_t f = 0; f < 4; ++f) {
    // The fields are copied into grid_ before FAST runs, so FAST is given the copies and never y's
    // own fields.
    std::copy(fields[f]->begin(), fields[f]->end(), grid_[f].begin());
    FAST(T, grid_[f], +1.0);
  }

  // used_ is reset so the buffer left by the previous checkpoint is written over.
  used_ = 0;
  // Record 1 holds u = 0 and the grid exponent m, which deck_of checks to lie in 3 .. 28.
  put(0.0);
  put(static_cast<long>(P_.grid_exponent()));
  put_text("u, m; a twolayer state file (docs/restart.md)");
  end_record();
  put(static_cast<long>(P_.NDIV));
  // The steps left go where a deck keeps NSTEP, so the file read as a deck runs only the
  // remainder.
  put(static_cast<long>(steps_left));
  put_text("NDIV, NSTEP: the steps left of the run that saved it");
  end_record();
  put(0.0);
  // deck_of derives DT from this TREF as TREF / NDIV.
  put(TREF_);
  put_text("v, TREF");
  end_record();
  put(P_.HUPPER);
  put(P_.HLOWER);
  put(P_.RHOR);
  put_text("HUPPER, HLOWER, RHOR");
  end_record();
  // Each point gives five values: the real parts of the four grid fields and the bottom. This
  // matches the reader's "rrrrr" and need(5).
  const auto put_point = [&](int i) {
    for (const auto& g : grid_) put(g[i].real());
    put(bottom_[i]);
    end_record();
  };
  // Only row 0 is written here, so the deck part is one row of nx points; a plane's other rows
  // follow the trailer's header records.
  for (int i = 0; i < nx; ++i) put_point(i);  // the deck: row 0, y = 0
  // Record 5 + NX. read_trailer peeks at its first word to tell format 1 from this format.
  put(static_cast<long>(kFormat));
  put(static_cast<long>(clock.step));
  put(clock.time);
  put_text("state format, step, model time");
  end_record();
  put_raw(options_);
  // Six totals followed by the have_reference flag make seven values, the count read_trailer
  // needs.
  for (const double v : {totals.removed_total, totals.absorbed_total, totals.source_work_total,
                         totals.stream_work_total, totals.initial_energy, totals.largest_energy})
    put(v);
  put(static_cast<long>(totals.have_reference ? 1 : 0));
  put_text("budget totals: filtered, absorbed, source work, stream work, E(0), largest E, kept");
  end_record();
  // One size per result file; the reader refuses any size below -1.
  for (const std::int64_t size : sizes) put(static_cast<long>(size));
  put_text("bytes of units 11, 16, 12, 13, 17 and the NetCDF file at this step (-1: not measured)");
  end_record();
  // These are a plane's rows 1 .. NY-1, in the same five-value form as row 0.
  for (int i = nx; i < P_.points(); ++i) put_point(i);  // a plane's rows 1 .. NY-1
  // Each kept index gets one record: the index, then the real and imaginary parts of the four
  // fields, nine values in all.
  for_each_kept(P_, [&](int i) {
    put(static_cast<long>(i));
    for (const auto* field : fields) {
      put((*field)[i].real());
      put((*field)[i].imag());
    }
    end_record();
  });
  // The end record repeats the step and the coefficient count, so a cut or spliced file fails the
  // comparison made on reading.
  put(static_cast<long>(clock.step));
  put(static_cast<long>(kept_count(P_)));
  put_text("step, coefficient records: the end of the state");
  end_record();
  char digits[17];
  // The checksum covers every byte written so far, from record 1 on, and so the deck part as well.
  std::uint64_t sum = checksum(std::string_view(text_.data(), used_));
  // This writes 16 lowercase hex digits, the most significant first, which is what from_chars with
  // base 16 reads back.
  for (int d = 15; d >= 0; --d, sum >>= 4) digits[d] = "0123456789abcdef"[sum & 0xf];
  std::memcpy(text_.data() + used_, digits, 16);
  used_ += 16;
  put_text("checksum of every byte above (FNV-1a, 64 bits)");
  end_record();

  // Only the used_ bytes go to replacer_; "the state file" is the description it is given for the
  // file.
  replacer_.replace(path, text_.data(), used_, "the state file");
}

// This reads the whole file in 64 KiB chunks and retries a read interrupted by a signal. The
// descriptor is closed on every path out.
std::string read_state_text(const std::string& path) {
  const std::string name = "restart file " + path_text(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RunError("cannot open " + name + ": " + std::strerror(errno));
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw RunError("cannot read " + name + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // The size is checked after each chunk, so an oversized file is refused as soon as it passes
    // 2048 MiB rather than after it is read whole.
    if (text.size() > kMaxStateBytes) {
      ::close(fd);
      throw RunError(name + ": more than " + std::to_string(kMaxStateBytes >> 20) + " MiB, not a state file");
    }
  }
  ::close(fd);
  return text;
}

namespace {

// The lines of a state file after its deck records, one record a line, each split into its
// blank-separated words; every refusal names the file, the line and the record.
class Trailer {
 public:
  Trailer(const std::string& text, const std::string& name, long first_line) : text_(text), name_(name) {
    for (line_ = 1; line_ < first_line && at_ < text_.size(); ++line_) {
      const std::size_t end = text_.find('\n', at_);
      at_ = end == std::string::npos ? text_.size() : end + 1;
    }
    line_ = first_line - 1;
  }

  // The words of the next line, which holds `record`; a file that ends first is not whole.
  const std::vector<std::string_view>& next(const std::string& record) {
    record_ = record;
    if (at_ >= text_.size())
      throw RunError(name_ + ": ends before " + record +
                     "; it is not a whole state file (written by --save-state), or it was cut short");
    start_ = at_;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    const std::string_view line(text_.data() + at_, end - at_);
    // On a last line without a newline, at_ passes text_.size(); the at_ >= size test above then
    // treats the file as ended.
    at_ = end + 1;
    ++line_;
    words_.clear();
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const std::size_t from = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > from) words_.push_back(line.substr(from, i - from));
    }
    return words_;
  }
  // The rest of the current line after its first word (an option's value, which may hold blanks).
  std::string rest_after_first() const {
    // This rereads the current line from start_ and splits it at the first blank only, so a value
    // keeps its inner blanks. A trailing carriage return is dropped, and a line with no blank
    // gives an empty value.
    std::size_t end = text_.find('\n', start_);
    if (end == std::string::npos) end = text_.size();
    std::string_view line(text_.data() + start_, end - start_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t blank = line.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(line.substr(blank + 1));
  }

  [[noreturn]] void refuse(const std::string& why) const {
    throw RunError(name_ + ": line " + std::to_string(line_) + " (" + record_ + "): " + why);
  }
  // Only a minimum is checked: words past the values a record needs, such as its comment, are
  // ignored.
  void need(std::size_t count) const {
    if (words_.size() < count)
      refuse("holds " + std::to_string(words_.size()) + " values, not " + std::to_string(count));
  }
  // The whole word must parse. index must be below the word count, which the caller's need()
  // ensures.
  std::int64_t integer(std::size_t index) const {
    std::int64_t value = 0;
    const std::string_view w = words_[index];
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (error != std::errc() || end != w.data() + w.size())
      refuse("value " + std::to_string(index + 1) + ", '" + std::string(w) + "', is not an integer");
    return value;
  }
  double real(std::size_t index) const {
    double value = 0.0;
    const std::string_view w = words_[index];
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value);
    // Infinities and NaN are refused along with text that does not parse.
    if (error != std::errc() || end != w.data() + w.size() || !std::isfinite(value))
      refuse("value " + std::to_string(index + 1) + ", '" + std::string(w) + "', is not a finite number");
    return value;
  }
  long line() const { return line_; }
  std::size_t line_start() const { return start_; }
  std::size_t next_start() const { return at_; }

 private:
  const std::string& text_;
  const std::string& name_;
  std::size_t at_ = 0, start_ = 0;
  long line_ = 0;
  std::string record_;
  std::vector<std::string_view> words_;
};

// The clock of the record in hand (step in value 2, model time in value 3): a step a run numbers,
// and a model time a clock reaches: finite, not negative, and not so large that adding half a step
// leaves it unchanged.
Clock read_clock(Trailer& t, double DT) {
  const std::int64_t step = t.integer(1);
  if (step < 0 || step > kMaxStep)
    t.refuse("step " + std::to_string(step) + " is outside 0 .. " + std::to_string(kMaxStep));
  const Clock clock{static_cast<int>(step), t.real(2)};
  // At 1e17, doubles are 16 apart, so adding DT/2 = 0.5 leaves the time unchanged, and such a
  // clock is refused.
  if (!(clock.time >= 0.0) || clock.time + 0.5 * DT == clock.time)
    t.refuse("model time " + std::to_string(clock.time) +
             " is not one a run reaches: a clock at it would not advance by DT/2 = " + std::to_string(0.5 * DT));
  return clock;
}

// Format 1: the clock, seven options as numbers and the coefficients; no checksum.
void read_format1(Trailer& t, const Params& P, bool with_state, SavedState& saved) {
  saved.format = 1;
  const int n = P.points_x();  // one row: format 1 knows no plane
  // The deck takes records 1 .. 4 + n, so format 1's trailer starts at record 5 + n.
  t.next("record " + std::to_string(5 + n) + " (format, step, time)");
  t.need(3);
  saved.clock = read_clock(t, P.DT);
  t.next("record " + std::to_string(6 + n) + " (order, stream, omega, source strength, x, z, window)");
  t.need(7);
  const std::int64_t order = t.integer(0);
  if (order < 1 || order > kMaxOrder)
    t.refuse("order " + std::to_string(order) + " is outside 1 .. " + std::to_string(kMaxOrder));
  const std::int64_t window = t.integer(6);
  if (window != 0 && window != 1) t.refuse("window " + std::to_string(window) + " is neither 1 (on) nor 0 (off)");
  auto& w = saved.option_words;
  // Format 1 holds options as bare numbers. They are turned back into option words, with points
  // taken from the deck, so later code sees them like format 2's.
  w = {"--points", std::to_string(n), "--order", std::to_string(order)};
  const char* names[] = {"--stream", "--omega", "--source-strength", "--source-x", "--source-z"};
  for (std::size_t i = 0; i < 5; ++i) {
    char text[32];
    w.emplace_back(names[i]);
    w.emplace_back(text, std::to_chars(text, text + sizeof text, t.real(1 + i)).ptr);
  }
  w.push_back("--window");
  w.push_back(window == 1 ? "on" : "off");
  // w alternates name and value, 16 words in all, so stepping by 2 visits each name. Every name is
  // given the line of the numbers record.
  for (std::size_t i = 0; i < w.size(); i += 2) saved.option_lines.emplace_back(w[i], t.line());
  // An options-only read stops here, before the coefficients.
  if (!with_state) return;
  saved.state = State(static_cast<std::size_t>(n));
  auto fields = saved.state.fields();
  long record = 7 + n;
  for_each_kept(P, [&](int i) {
    t.next("record " + std::to_string(record++) + ", the coefficients of index " + std::to_string(i));
    t.need(9);
    if (t.integer(0) != i)
      t.refuse("holds index " + std::to_string(t.integer(0)) + "; the state is not of a grid of " + std::to_string(n) +
               " points");
    for (std::size_t f = 0; f < 4; ++f) (*fields[f])[i] = cplx(t.real(1 + 2 * f), t.real(2 + 2 * f));
  });
  t.next("record " + std::to_string(record) + " (the end of the state)");
  t.need(2);
  // The end record must repeat the clock's step and this grid's number of kept coefficients.
  if (t.integer(0) != saved.clock.step || t.integer(1) != kept_count(P))
    t.refuse("the end of the state does not match its start (step " + std::to_string(saved.clock.step) + ", " +
             std::to_string(kept_count(P)) + " coefficient records); the file was cut or altered");
}

// The rows of the saved grid: its --points-y, 1 when it has none. A value no run takes is refused
// here, before the rows are counted.
int saved_rows(const SavedState& saved, int nx, const std::string& name) {
  // A saved grid with no --points-y is a single row.
  const std::vector<std::string>& w = saved.option_words;
  const auto at = std::find(w.begin(), w.end(), "--points-y");
  if (at == w.end()) return 1;
  const std::string& value = *(at + 1);  // --points-y is not a flag: its value follows
  int rows = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rows);
  // The value must be a power of two that is 1 or at least 16, so 8 is refused and 32 is taken.
  const bool power_of_two = error == std::errc() && end == value.data() + value.size() && rows > 0 &&
                            (rows & (rows - 1)) == 0 && (rows == 1 || rows >= 16);
  // The grid must also stay within kMaxPlanePoints: 4096 x 4096 fits, 8192 x 4096 does not.
  if (!power_of_two || static_cast<long long>(nx) * rows > kMaxPlanePoints) {
    // The refusal names the line where --points-y was read, or 0 when none was recorded.
    long line = 0;
    for (const auto& [option, at_line] : saved.option_lines)
      if (option == "--points-y") line = at_line;
    throw RunError(name + ": line " + std::to_string(line) + " (the option --points-y): " + value +
                   " rows of " + std::to_string(nx) + " points is not a grid a run takes (1 or a power of two from "
                   "16, at most " + std::to_string(kMaxPlanePoints) + " points)");
  }
  return rows;
}

SavedState read_trailer(const std::string& text, const std::string& name, long first_line, const Params& P,
                        bool with_state) {
  SavedState saved;
  // The deck's record 2 holds the steps left, so P.NSTEP is that count.
  saved.steps_left = P.NSTEP;
  const int n = P.points_x();  // the deck's records: 4 + NX
  Trailer t(text, name, first_line);
  {
    Trailer peek(text, name, first_line);
    const auto& words = peek.next("record " + std::to_string(5 + n) + " (format, step, time)");
    if (!words.empty() && words[0] == "1") {
      if (P.plane()) peek.refuse("a state file of format 1 holds one row, not this run's " + grid_text(P));
      read_format1(t, P, with_state, saved);
      return saved;
    }
  }
  t.next("record " + std::to_string(5 + n) + " (format, step, time)");
  t.need(3);
  // This point is reached only when the first word is not "1", so anything other than kFormat is
  // an unknown format.
  if (t.integer(0) != kFormat)
    t.refuse("state format " + std::to_string(t.integer(0)) + " is not format 1 or " + std::to_string(kFormat));
  saved.clock = read_clock(t, P.DT);

  long record = 6 + n;
  t.next("record " + std::to_string(record++) + " (the number of option records)");
  t.need(1);
  const std::int64_t count = t.integer(0);
  const auto options = static_cast<std::int64_t>(carried_options().size());
  // Repeats are refused below, so no valid file holds more option records than there are carried
  // options.
  if (count < 0 || count > options)
    t.refuse(std::to_string(count) + " options is outside 0 .. " + std::to_string(options));
  for (std::int64_t k = 0; k < count; ++k) {
    const auto& words = t.next("record " + std::to_string(record++) + " (an option)");
    t.need(1);
    const std::string option(words[0]);
    const CarriedOption* known = carried_option(option);
    if (known == nullptr) t.refuse("'" + option + "' is not an option a state file carries");
    for (const auto& [seen, line] : saved.option_lines)
      if (seen == option) t.refuse(option + " is given twice (also on line " + std::to_string(line) + ")");
    const std::string value = t.rest_after_first();
    // A flag must have no value and any other option must have one.
    if (known->flag != value.empty())
      t.refuse(known->flag ? option + " is a flag and takes no value" : option + " has no value");
    saved.option_words.push_back(option);
    if (!known->flag) saved.option_words.push_back(value);
    saved.option_lines.emplace_back(option, t.line());
  }
  read_earlier_meanings(saved.option_words);
  // The grid of the saved state: the deck's row and the rows its options give.
  Params G = P;
  G.NY = saved_rows(saved, n, name);
  if (with_state && G.NY != P.NY)
    t.refuse("the state is of a grid of " + grid_text(G) + ", not of this run's " + grid_text(P));
  t.next("record " + std::to_string(record++) + " (the budget's running totals)");
  t.need(7);
  RunningTotals& totals = saved.totals;
  // i counts 0 .. 5 over the six totals; value 7, index 6, is the flag read next.
  for (std::size_t i = 0; double* v : {&totals.removed_total, &totals.absorbed_total, &totals.source_work_total,
                                       &totals.stream_work_total, &totals.initial_energy, &totals.largest_energy})
    *v = t.real(i++);
  const std::int64_t taken = t.integer(6);
  if (taken != 0 && taken != 1) t.refuse("'totals kept' is " + std::to_string(taken) + ", neither 0 nor 1");
  saved.totals.have_reference = taken == 1;
  t.next("record " + std::to_string(record++) + " (the sizes of the result files)");
  t.need(kResultFiles);
  for (std::size_t f = 0; f < kResultFiles; ++f) {
    saved.sizes[f] = t.integer(f);
    if (saved.sizes[f] < -1) t.refuse("a size of " + std::to_string(saved.sizes[f]) + " bytes");
  }
  // A plane's rows 1 .. NY-1 of grid values, of which the bottom is kept.
  if (with_state) saved.bottom_across.resize(static_cast<std::size_t>(G.points() - n));
  for (int i = n; i < G.points(); ++i) {
    t.next("record " + std::to_string(record++) + " (grid point " + std::to_string(i % n + 1) + " of row " +
           std::to_string(i / n) + ")");
    t.need(5);
    for (std::size_t v = 0; v < 4; ++v) t.real(v);
    const double bottom = t.real(4);
    if (with_state) saved.bottom_across[static_cast<std::size_t>(i - n)] = bottom;
  }
  // Without the state, saved.state keeps its default. Its fields are taken but never written,
  // because every store below depends on with_state.
  if (with_state) saved.state = State(static_cast<std::size_t>(G.points()));
  auto fields = saved.state.fields();
  const std::int64_t kept = kept_count(G);
  for_each_kept(G, [&](int expected) {
    t.next("record " + std::to_string(record++) + " (coefficients)");
    t.need(9);
    const std::int64_t i = t.integer(0);
    if (i != expected)
      t.refuse("holds index " + std::to_string(i) + ", not " + std::to_string(expected) +
               "; the state is not of a grid of " + grid_text(G));
    for (std::size_t f = 0; f < 4; ++f) {
      const cplx value(t.real(1 + 2 * f), t.real(2 + 2 * f));
      if (with_state) (*fields[f])[static_cast<std::size_t>(i)] = value;
    }
  });
  t.next("record " + std::to_string(record) + " (the end of the state)");
  t.need(2);
  if (t.integer(0) != saved.clock.step || t.integer(1) != kept)
    t.refuse("the end of the state does not match its start (step " + std::to_string(saved.clock.step) + ", " +
             std::to_string(kept) + " coefficient records); the file was cut or altered");
  // This is where the checksum line starts, so the sum covers every byte before it. That matches
  // the writer, which summed its buffer up to that point.
  const std::size_t summed = t.next_start();
  const auto& sum = t.next("the checksum");
  std::uint64_t expected = 0;
  // The checksum must be exactly 16 hex digits, all of which parse.
  const bool read = sum.size() >= 1 && sum[0].size() == 16 &&
                    std::from_chars(sum[0].data(), sum[0].data() + 16, expected, 16).ptr == sum[0].data() + 16;
  if (!read || expected != checksum(std::string_view(text.data(), summed)))
    t.refuse("the checksum does not match the file's contents: the file was altered or damaged after it was saved");
  return saved;
}

// Record 1 of a state file, read for its grid exponent, and the deck records after it.
Params deck_of(ListReader& file) {
  // The array has room for the largest deck record, five values; smaller records use its first two
  // or three.
  std::array<double, 5> v{};
  file.read("ri", std::span(v).first(2), "record 1 (u, m)");
  const double m = v[1];
  // This comparison also refuses NaN, before any size is derived from m.
  if (!(m >= 3.0 && m <= 28.0))
    throw RunError(file.name() + ": record 1: grid exponent m = " + std::to_string(static_cast<long>(m)) +
                   " does not give a grid of 16 to 2^29 points");
  Params P;
  derive_sizes(P, static_cast<int>(m), 1);
  file.read("ii", std::span(v).first(2), "record 2 (NDIV, NSTEP)");
  P.NDIV = static_cast<int>(v[0]);
  P.NSTEP = static_cast<int>(v[1]);
  file.read("rr", std::span(v).first(2), "record 3 (v, TREF)");
  // For example, TREF 2 and NDIV 100 give DT 0.02. NDIV of 0 or less gives DT 0 rather than a
  // division.
  P.DT = P.NDIV > 0 ? v[1] / P.NDIV : 0.0;
  file.read("rrr", std::span(v).first(3), "record 4 (HUPPER, HLOWER, RHOR)");
  for (int i = 0; i < P.points(); ++i) {
    // The end is checked first, so a short file gets the state file's own message instead of the
    // reader's.
    if (file.at_end())
      throw RunError(file.name() + ": ends before record " + std::to_string(5 + i) +
                     "; it is not a whole state file (written by --save-state), or it was cut short");
    file.read("rrrrr", v, "record " + std::to_string(5 + i) + " (grid point " + std::to_string(i + 1) + ")");
  }
  return P;
}

}  // namespace

// The caller's ListReader has already read the deck; the trailer starts on its next line.
SavedState read_saved_state(const std::string& text, ListReader& deck, const Params& P) {
  return read_trailer(text, deck.name(), deck.next_line(), P, true);
}

// This reads only the deck, options, totals and sizes; the coefficients are parsed and checked but
// not stored.
SavedState read_saved_options(const std::string& text, const std::string& name) {
  ListReader file = ListReader::from_text(text, name);
  const Params P = deck_of(file);
  return read_trailer(text, name, file.next_line(), P, false);
}

}  // namespace twolayer
