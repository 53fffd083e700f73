#include "io/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "io/io_error.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

constexpr int kFormat = 1;
// Room for one item: a blank and the longest shortest round-trip text of a double.
constexpr std::size_t kItemRoom = 26;
constexpr std::size_t kCommentRoom = 160;

int kept_count(const Params& P) { return last_positive(P) + 1 + (P.points() - first_negative(P)); }

}  // namespace

StateFileWriter::StateFileWriter(const Params& P, double TREF, std::span<const double> bottom,
                                 const RunSettings& settings)
    : P_(P),
      TREF_(TREF),
      bottom_(bottom.begin(), bottom.end()),
      replacer_(settings.save_state.size() + 32) {  // FILE.<step>.tmp: room for any step
  options_.points = settings.points;
  options_.order = settings.order;
  options_.forcing = settings.forcing;
  options_.window = settings.window;
  options_.sponge = settings.sponge.on;
  options_.sponge_width = settings.sponge.width;
  options_.sponge_rate = settings.sponge.rate;
  const auto n = static_cast<std::size_t>(P.points());
  for (auto& g : grid_) g.resize(n);
  const std::size_t items = 14 + 5 * n + 9 * static_cast<std::size_t>(kept_count(P)) + 2;
  const std::size_t records = 7 + n + static_cast<std::size_t>(kept_count(P)) + 1;
  text_.resize(items * kItemRoom + records * kCommentRoom);
}

void StateFileWriter::put(double value) {
  if (used_ > 0 && text_[used_ - 1] != '\n') text_[used_++] = ' ';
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
  const std::size_t size = std::min(std::strlen(text), kCommentRoom - 4);
  text_[used_++] = ' ';
  text_[used_++] = ' ';
  std::memcpy(text_.data() + used_, text, size);
  used_ += size;
}

void StateFileWriter::end_record() { text_[used_++] = '\n'; }

void StateFileWriter::save(const char* path, const Clock& clock, const State& y, int steps_left, FourierTransform& T) {
  const int n = P_.points();
  const auto fields = y.fields();
  for (std::size_t f = 0; f < 4; ++f) {
    std::copy(fields[f]->begin(), fields[f]->end(), grid_[f].begin());
    FAST(T, grid_[f], +1.0);
  }

  used_ = 0;
  put(0.0);
  put(static_cast<long>(P_.grid_exponent()));
  put_text("u, m; a twolayer state file (docs/restart.md)");
  end_record();
  put(static_cast<long>(P_.NDIV));
  put(static_cast<long>(steps_left));
  put_text("NDIV, NSTEP: the steps left of the run that saved it");
  end_record();
  put(0.0);
  put(TREF_);
  put_text("v, TREF");
  end_record();
  put(P_.HUPPER);
  put(P_.HLOWER);
  put(P_.RHOR);
  put_text("HUPPER, HLOWER, RHOR");
  end_record();
  for (int i = 0; i < n; ++i) {
    for (const auto& g : grid_) put(g[i].real());
    put(bottom_[i]);
    end_record();
  }
  put(static_cast<long>(kFormat));
  put(static_cast<long>(clock.step));
  put(clock.time);
  put_text("state format, step, model time");
  end_record();
  const Forcing& F = options_.forcing;
  put(static_cast<long>(options_.order));
  for (double v : {F.USTRM, F.OMEGA, F.QSRC, F.XSRC, F.YSRC}) put(v);
  put(static_cast<long>(options_.window ? 1 : options_.sponge ? 2 : 0));
  put_text("--order --stream --omega --source-strength --source-x --source-z --window");
  end_record();
  if (options_.sponge) {
    put(options_.sponge_width);
    put(options_.sponge_rate);
    put_text("--sponge-width --sponge-rate");
    end_record();
  }
  for_each_kept(P_, [&](int i) {
    put(static_cast<long>(i));
    for (const auto* field : fields) {
      put((*field)[i].real());
      put((*field)[i].imag());
    }
    end_record();
  });
  put(static_cast<long>(clock.step));
  put(static_cast<long>(kept_count(P_)));
  put_text("step, coefficient records: the end of the state");
  end_record();

  replacer_.replace(path, text_.data(), used_, "the state file");
}

namespace {

[[noreturn]] void refuse(const ListReader& file, const std::string& why) {
  throw RunError(file.name() + ": " + why);
}

// A record after the deck; the end of the file before it says the file is not a whole state.
void read_record(ListReader& file, const char* kinds, std::span<double> values, const std::string& record) {
  if (file.at_end())
    refuse(file, "ends before " + record +
                     "; it is not a whole state file (written by --save-state), or it was cut short");
  file.read(kinds, values, record);
}

SavedState read_extras(ListReader& file, const Params& P, bool with_state) {
  SavedState saved;
  const int n = P.points();
  std::array<double, 9> v{};
  const long header_line = file.next_line();
  read_record(file, "iir", std::span(v).first(3), "record " + std::to_string(5 + n) + " (format, step, time)");
  if (v[0] != kFormat)
    refuse(file, "line " + std::to_string(header_line) + ": state format " + std::to_string(static_cast<long>(v[0])) +
                     " is not format " + std::to_string(kFormat));
  saved.clock.step = static_cast<int>(v[1]);
  saved.clock.time = v[2];
  if (saved.clock.step < 0) refuse(file, "line " + std::to_string(header_line) + ": a negative step number");

  read_record(file, "irrrrri", std::span(v).first(7), "record " + std::to_string(6 + n) + " (options)");
  SavedOptions& o = saved.options;
  o.points = n;
  o.order = static_cast<int>(v[0]);
  o.forcing = Forcing{v[1], v[2], v[3], v[4], v[5]};
  o.window = v[6] == 1.0;
  o.sponge = v[6] == 2.0;
  int record = 7 + n;
  if (o.sponge) {
    const long line = file.next_line();
    read_record(file, "rr", std::span(v).first(2), "record " + std::to_string(record) + " (sponge width, rate)");
    o.sponge_width = v[0];
    o.sponge_rate = v[1];
    if (!(v[0] > 0.0) || !(v[1] >= 0.0))
      refuse(file, "record " + std::to_string(record) + ", line " + std::to_string(line) +
                       ": the sponge's width must be above 0 and its rate at least 0");
    ++record;
  }
  if (!with_state) return saved;

  saved.state = State(static_cast<std::size_t>(n));
  auto fields = saved.state.fields();
  for_each_kept(P, [&](int i) {
    const long line = file.next_line();
    const std::string name = "record " + std::to_string(record) + " (coefficients of index " + std::to_string(i) + ")";
    read_record(file, "irrrrrrrr", v, name);
    if (v[0] != i)
      refuse(file, name + ", line " + std::to_string(line) + ": holds index " + std::to_string(static_cast<long>(v[0])) +
                       "; the state is not of a grid of " + std::to_string(n) + " points");
    for (std::size_t f = 0; f < 4; ++f) (*fields[f])[i] = cplx(v[1 + 2 * f], v[2 + 2 * f]);
    ++record;
  });
  const long line = file.next_line();
  read_record(file, "ii", std::span(v).first(2), "record " + std::to_string(record) + " (the end of the state)");
  if (v[0] != saved.clock.step || v[1] != kept_count(P))
    refuse(file, "record " + std::to_string(record) + ", line " + std::to_string(line) +
                     ": the end of the state does not match its start (step " + std::to_string(saved.clock.step) +
                     ", " + std::to_string(kept_count(P)) + " coefficient records); the file was cut or altered");
  return saved;
}

}  // namespace

SavedState read_saved_state(ListReader& file, const Params& P) { return read_extras(file, P, true); }

SavedState read_saved_options(const std::string& path) {
  ListReader file = ListReader::open(path, "restart file " + path);
  std::array<double, 5> v{};
  read_record(file, "ri", std::span(v).first(2), "record 1 (u, m)");
  const double m = v[1];
  if (!(m >= 3.0 && m <= 28.0)) refuse(file, "record 1: grid exponent m = " + std::to_string(static_cast<long>(m)) +
                                                  " does not give a grid of 16 to 2^29 points");
  Params P;
  derive_sizes(P, static_cast<int>(m), 1);
  read_record(file, "ii", std::span(v).first(2), "record 2 (NDIV, NSTEP)");
  read_record(file, "rr", std::span(v).first(2), "record 3 (v, TREF)");
  read_record(file, "rrr", std::span(v).first(3), "record 4 (HUPPER, HLOWER, RHOR)");
  for (int i = 0; i < P.points(); ++i)
    read_record(file, "rrrrr", v, "record " + std::to_string(5 + i) + " (grid point " + std::to_string(i + 1) + ")");
  return read_extras(file, P, false);
}

}  // namespace twolayer
