// Faults from outside the program, tried on the built twolayer executable in a fresh temporary
// directory: result files that cannot be written, decks that are broken in the ways files break,
// and a run stopped by SIGINT or SIGTERM. Every fault must end in one printable line on standard
// error, a non-zero status and result files holding whole records only; none may crash.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::deck_text;
using testing::Outcome;
using testing::RunDir;
using testing::excerpt;
using testing::lines_of;
using testing::slurp;
using testing::tokens_of;

const std::string& kExe = testing::twolayer_executable();

// A token that reads whole as a finite double, or as "(re,im)" of two.
bool is_real(const std::string& t) {
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  return !t.empty() && *end == '\0' && std::isfinite(v);
}
bool is_complex(const std::string& t) {
  const auto comma = t.find(',');
  return t.size() > 4 && t.front() == '(' && t.back() == ')' && comma != std::string::npos &&
         is_real(t.substr(1, comma - 1)) && is_real(t.substr(comma + 1, t.size() - comma - 2));
}

// What a result file holds, record by record: the number of whole records, and whether anything
// else (a torn line, a record of the wrong length, no final line end) is there.
struct Records {
  std::size_t count = 0;
  bool whole = true;
};

// fort.11: the header "m N", then records of N complex values.
Records spectrum_records(const fs::path& path, int n) {
  const std::string text = slurp(path);
  Records r;
  if (text.empty()) return r;
  const auto lines = lines_of(text);
  r.whole = text.back() == '\n' && tokens_of(lines[0]).size() == 2;
  for (std::size_t s = 1; s < lines.size(); ++s) {
    const auto items = tokens_of(lines[s]);
    r.whole = r.whole && items.size() == static_cast<std::size_t>(n) && std::all_of(items.begin(), items.end(), is_complex);
  }
  r.count = lines.size() - 1;
  return r;
}

// fort.16: records of 2N reals.
Records grid_records(const fs::path& path, int n) {
  const std::string text = slurp(path);
  Records r;
  if (text.empty()) return r;
  const auto lines = lines_of(text);
  r.whole = text.back() == '\n';
  for (const auto& line : lines) {
    const auto items = tokens_of(line);
    r.whole = r.whole && items.size() == 2 * static_cast<std::size_t>(n) && std::all_of(items.begin(), items.end(), is_real);
  }
  r.count = lines.size();
  return r;
}

// One line of printable text ending in a line end: how every failure is reported.
bool one_printable_line(const std::string& text) {
  if (text.size() < 2 || text.back() != '\n') return false;
  return std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; });
}

class Hardening : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  RunDir dir;
};

// The small run of these tests: N = 16 (m = 3), so the deck has 20 records; DT = 0.04. Every
// value has several characters, so that a cut can fall inside any record's first value.
DeckHeader small_header(int nstep) {
  DeckHeader h;
  h.m = 3;
  h.nstep = nstep;
  h.hupper = 1.25;
  return h;
}
constexpr int kSmall = 16;
constexpr int kSmallRecords = 4 + kSmall;

std::string record_name(int r) {
  switch (r) {
    case 1: return "record 1 (u, m)";
    case 2: return "record 2 (NDIV, NSTEP)";
    case 3: return "record 3 (v, TREF)";
    case 4: return "record 4 (HUPPER, HLOWER, RHOR)";
    default: return "record " + std::to_string(r) + " (grid point " + std::to_string(r - 4) + ")";
  }
}
std::size_t record_size(int r) { return r == 4 ? 3 : r > 4 ? 5 : 2; }

// ---- Result files that cannot be written --------------------------------------------------------

struct OutputFault {
  const char* what;
  std::string prefix;       // environment and limits of the run
  std::string message;      // standard error, or its beginning when `exact` is false
  bool exact;
  std::size_t spectra;      // whole coefficient records left in fort.11 (header not counted)
  std::size_t grids;        // whole grid records left in fort.16
  // Whether fort.11 and fort.16 of the run directory exist afterwards: every result file is
  // created before step 1, so a unit that fails leaves the ones created before it (empty, or
  // with the records written before the failure).
  bool fort11, fort16;
};

void PrintTo(const OutputFault& f, std::ostream* out) {
  *out << f.what << ": run with " << excerpt(f.prefix) << ", stderr " << (f.exact ? "" : "starting with ")
       << excerpt(f.message, 200) << ", " << f.spectra << " coefficient and " << f.grids << " grid records left";
}

class OutputFaults : public Hardening, public ::testing::WithParamInterface<OutputFault> {};

// The run stops at the first write that fails, with the unit, its file and the system's reason;
// what was written before stays, as whole records. A file that cannot be created stops the run
// before its first step. The records are written on their own thread, so the loop may have begun
// later steps when a failed write reaches it.
TEST_P(OutputFaults, StopWithTheReasonAndWholeRecords) {
  const OutputFault& f = GetParam();
  dir.write("fort.10", deck_text(small_header(3), testing::two_waves));
  const Outcome o = dir.run("--points 16", f.prefix);
  EXPECT_EQ(o.status, 1) << f.what << ": " << o.err;
  EXPECT_TRUE(one_printable_line(o.err)) << f.what << ": " << o.err;
  if (f.exact) {
    EXPECT_EQ(o.err, f.message + "\n") << f.what;
  } else {
    EXPECT_EQ(o.err.substr(0, f.message.size()), f.message) << f.what << ": " << o.err;
  }
  const bool created = f.message.rfind("cannot create", 0) != 0;
  if (created) {
    EXPECT_EQ(o.out.substr(0, 13), " TIME STEP 1\n") << f.what;
  } else {
    EXPECT_EQ(o.out, "") << f.what;
  }
  const Records spectra = spectrum_records(dir / "fort.11", kSmall), grids = grid_records(dir / "fort.16", kSmall);
  EXPECT_TRUE(spectra.whole && grids.whole) << f.what;
  EXPECT_EQ(spectra.count, f.spectra) << f.what;
  EXPECT_EQ(grids.count, f.grids) << f.what;
  EXPECT_EQ(fs::exists(dir / "fort.11"), f.fort11) << f.what;
  EXPECT_EQ(fs::exists(dir / "fort.16"), f.fort16) << f.what;
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, OutputFaults,
    ::testing::Values(
        OutputFault{"unit 11 on a full device", "FORT11=/dev/full",
                    "cannot write unit 11 (/dev/full): No space left on device", true, 0, 0, false, true},
        OutputFault{"unit 16 on a full device", "FORT16=/dev/full",
                    "cannot write unit 16 (/dev/full): No space left on device", true, 1, 0, true, false},
        OutputFault{"unit 11 under a regular file", "FORT11=fort.10/fort.11",
                    "cannot create unit 11 (fort.10/fort.11): Not a directory", true, 0, 0, false, false},
        OutputFault{"unit 16 under a regular file", "FORT16=fort.10/fort.16",
                    "cannot create unit 16 (fort.10/fort.16): Not a directory", true, 0, 0, true, false},
        OutputFault{"unit 16 in /proc, where no file can be made", "FORT16=/proc/twolayer/fort.16",
                    "cannot create unit 16 (/proc/twolayer/fort.16): ", false, 0, 0, true, false},
        OutputFault{"unit 11 on a directory", "FORT11=.", "cannot create unit 11 (.): Is a directory", true, 0, 0,
                    false, false},
        // One line whatever the path: a line end in it is written as an escape, the path quoted.
        OutputFault{"unit 16 in a folder whose name holds a line end", "FORT16=\"$(printf 'new\\nline/fort.16')\"",
                    "cannot create unit 16 (\"new\\nline/fort.16\"): No such file or directory", true, 0, 0, true,
                    false}),
    testing::NameFromWhat{});

// A working directory the run may not write in. Root writes anywhere, so a root test process runs
// the program as the unprivileged user 65534 (setpriv, from util-linux).
TEST_F(Hardening, ReadOnlyWorkingDirectory) {
  std::string prefix;
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root and /usr/bin/setpriv is missing";
    prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::permissions(dir.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  dir.write("fort.10", deck_text(small_header(3), testing::two_waves));
  fs::permissions(dir.work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
  const Outcome o = dir.run("--points 16", prefix);
  if (o.status == 126 || o.status == 127) GTEST_SKIP() << "the program cannot be started as user 65534: " << o.err;
  EXPECT_EQ(o.status, 1);
  // The manifest is the first file a run makes.
  EXPECT_EQ(o.err,
            "cannot save the run's manifest to twolayer-run.json: no file can be made in its folder .: Permission denied\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(dir / "fort.11"));
  EXPECT_FALSE(fs::exists(dir / "fort.16"));
}

// A file-size limit (ulimit -f) cuts a record part-way: the run reports "File too large" instead
// of being killed by SIGXFSZ, and the part of the record that reached the file is removed. The
// limit of 16 blocks (8 or 16 kB depending on the shell's block) falls inside the tenth record or
// so of a 16-point run.
TEST_F(Hardening, FileSizeLimitLeavesWholeRecords) {
  dir.write("fort.10", deck_text(small_header(100), testing::two_waves));
  const Outcome o = dir.run("--points 16", "ulimit -f 16;");
  EXPECT_EQ(o.status, 1) << o.err;
  const bool unit11 = o.err == "cannot write unit 11 (fort.11): File too large\n";
  EXPECT_TRUE(unit11 || o.err == "cannot write unit 16 (fort.16): File too large\n") << o.err;
  const Records spectra = spectrum_records(dir / "fort.11", kSmall), grids = grid_records(dir / "fort.16", kSmall);
  EXPECT_TRUE(spectra.whole) << "fort.11 ends in a torn record";
  EXPECT_TRUE(grids.whole) << "fort.16 ends in a torn record";
  // The failing write was the coefficient record of step s (unit 11) or the grid record of step s
  // (unit 16), with every record of the steps before it whole; the loop had begun step s at least
  // (it may be ahead of the record thread).
  const std::size_t s = grids.count + 1;
  EXPECT_EQ(spectra.count, unit11 ? s - 1 : s);
  EXPECT_GE(lines_of(o.out).size(), s);
}

// ---- Broken decks -------------------------------------------------------------------------------

struct DeckFault {
  const char* what;
  std::string deck;     // the bytes of fort.10
  std::string message;  // standard error without its line end; empty: any one printable line
};

void PrintTo(const DeckFault& f, std::ostream* out) {
  *out << f.what << ": deck " << excerpt(f.deck) << ", stderr "
       << (f.message.empty() ? std::string("any one printable line") : excerpt(f.message, 200));
}

class DeckFaults : public Hardening, public ::testing::WithParamInterface<DeckFault> {};

// A deck that cannot be used is refused before anything is written: one line naming the file and
// the record, status 1, nothing on standard output, no result file.
TEST_P(DeckFaults, RefusedWithOneLine) {
  const DeckFault& f = GetParam();
  dir.write("fort.10", f.deck);
  const Outcome o = dir.run("--points 16");
  EXPECT_EQ(o.status, 1) << f.what;
  EXPECT_TRUE(one_printable_line(o.err)) << f.what << ": " << o.err;
  if (!f.message.empty()) {
    EXPECT_EQ(o.err, f.message + "\n") << f.what;
  }
  EXPECT_EQ(o.out, "") << f.what;
  EXPECT_FALSE(fs::exists(dir / "fort.11")) << f.what;
  EXPECT_FALSE(fs::exists(dir / "fort.16")) << f.what;
}

// The small deck with one value replaced: (record, position in the record, text).
std::string small_deck_with(int record, std::size_t position, const std::string& text) {
  auto lines = lines_of(deck_text(small_header(3), testing::two_waves));
  auto items = tokens_of(lines[static_cast<std::size_t>(record - 1)]);
  items[position] = text;
  std::string line;
  for (const auto& item : items) line += item + " ";
  lines[static_cast<std::size_t>(record - 1)] = line;
  std::string deck;
  for (const auto& l : lines) deck += l + "\n";
  return deck;
}

std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::string binary_header() { return std::string("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10) + random_bytes(2000, 7); }

INSTANTIATE_TEST_SUITE_P(
    Hardening, DeckFaults,
    ::testing::Values(
        DeckFault{"empty deck", "", "deck fort.10 ends after 0 records, next would be record 1 (u, m)"},
        DeckFault{"blank lines only", "\n  \n\t\n", "deck fort.10 ends after 0 records, next would be record 1 (u, m)"},
        DeckFault{"NaN as TREF", small_deck_with(3, 1, "NaN"),
                  "deck fort.10, record 3 (v, TREF), line 3: 'NaN' is not a finite number"},
        DeckFault{"NaN as the ignored u", small_deck_with(1, 0, "nan"),
                  "deck fort.10, record 1 (u, m), line 1: 'nan' is not a finite number"},
        DeckFault{"Infinity as HLOWER", small_deck_with(4, 1, "Infinity"),
                  "deck fort.10, record 4 (HUPPER, HLOWER, RHOR), line 4: 'Infinity' is not a finite number"},
        DeckFault{"-inf as a bottom value", small_deck_with(9, 4, "-inf"),
                  "deck fort.10, record 9 (grid point 5), line 9: '-inf' is not a finite number"},
        DeckFault{"1e999 as a surface elevation", small_deck_with(20, 0, "1e999"),
                  "deck fort.10, record 20 (grid point 16), line 20: '1e999' is not a finite number"},
        DeckFault{"-1D400 as a potential", small_deck_with(5, 1, "-1D400"),
                  "deck fort.10, record 5 (grid point 1), line 5: '-1D400' is not a finite number"},
        DeckFault{"a repeated NaN", small_deck_with(6, 0, "5*NaN"),
                  "deck fort.10, record 6 (grid point 2), line 6: 'NaN' is not a finite number"},
        DeckFault{"NaN as NSTEP", small_deck_with(2, 1, "NaN"),
                  "deck fort.10, record 2 (NDIV, NSTEP), line 2: 'NaN' is not an integer"},
        DeckFault{"binary bytes in a grid record", small_deck_with(7, 2, std::string("\x00\x01\xFF\xFE", 4)),
                  "deck fort.10, record 7 (grid point 3), line 7: '\\x00\\x01\\xFF\\xFE' is not a number"},
        DeckFault{"an executable's bytes", binary_header(), ""},
        DeckFault{"random bytes", random_bytes(4096, 1), ""},
        DeckFault{"a line of 100000 letters",
                  "0.0 3\n25 3\n0.0 0.4\n1 2 0.9\n" + std::string(100000, 'x') + "\n",
                  "deck fort.10, record 5 (grid point 1), line 5: '" + std::string(40, 'x') + "...' is not a number"},
        DeckFault{"UTF-16 text", std::string("\xFF\xFE" "0\0 \0" "3\0\n\0", 10),
                  "deck fort.10, record 1 (u, m), line 1: '\\xFF\\xFE0\\x00' is not a number"},
        DeckFault{"a cut inside an exponent", "0.0 3\n25 3\n0.0 0.4\n1 2 0.9\n1.5e-",
                  "deck fort.10, record 5 (grid point 1), line 5: '1.5e-' is not a number"},
        DeckFault{"CR-only line ends", "0.0 3\r25 3\r0.0 0.4\r1 2 0.9\r" + std::string(16, '0') + "\r",
                  "deck fort.10, record 1 (u, m), line 1: CR-only line ends are not supported (write the deck with "
                  "LF or CRLF line ends)"},
        DeckFault{"TREF below the smallest double", small_deck_with(3, 1, "1e-400"),
                  "deck fort.10, record 3 (v, TREF): TREF = 1e-400 is below the smallest positive double and reads "
                  "as 0; it must be positive"},
        DeckFault{"TREF written as zero", small_deck_with(3, 1, "0.0e-400"),
                  "deck fort.10, record 3 (v, TREF): TREF = 0 must be positive"}),
    testing::NameFromWhat{});

TEST_F(Hardening, DeckIsADirectory) {
  fs::create_directory(dir / "fort.10");
  const Outcome o = dir.run("--points 16");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot read deck fort.10 (fort.10): Is a directory\n");
  EXPECT_EQ(o.out, "");
}

// The deck cut after each of its 20 records (with and without the last line end): every cut but
// the last says how many records it holds and how many it needs; the whole deck runs.
TEST_F(Hardening, DeckCutAtEveryRecordBoundary) {
  const auto lines = lines_of(deck_text(small_header(2), testing::two_waves));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSmallRecords));
  std::string deck;
  for (int kept = 0; kept <= kSmallRecords; ++kept) {
    if (kept > 0) deck += lines[static_cast<std::size_t>(kept - 1)] + "\n";
    for (const bool last_line_end : {true, false}) {
      RunDir run;
      run.write("fort.10", last_line_end || deck.empty() ? deck : deck.substr(0, deck.size() - 1));
      const Outcome o = run.run("--points 16");
      if (kept == kSmallRecords) {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, " TIME STEP 1\n TIME STEP 2\n");
        continue;
      }
      std::string expected = "deck fort.10 ends after " + std::to_string(kept) + (kept == 1 ? " record" : " records");
      if (kept > 0) expected += "; it needs 20 (4 + N)";
      expected += ", next would be " + record_name(kept + 1) + "\n";
      EXPECT_EQ(o.status, 1) << kept;
      EXPECT_EQ(o.err, expected) << kept;
      EXPECT_EQ(o.out, "") << kept;
      EXPECT_FALSE(fs::exists(run / "fort.11")) << kept;
    }
  }
}

// The deck cut in the middle of the first value of each record: the record is short of values,
// and the message names it, its line and how far it got.
TEST_F(Hardening, DeckCutInsideANumber) {
  const std::string whole = deck_text(small_header(2), testing::two_waves);
  std::size_t start = 0;
  for (int r = 1; r <= kSmallRecords; ++r) {
    const std::size_t length = whole.find_first_of(" \n", start) - start;
    ASSERT_GE(length, 2u) << "record " << r << " begins with a one-character value";
    RunDir run;
    run.write("fort.10", whole.substr(0, start + length / 2));
    const Outcome o = run.run("--points 16");
    const std::string line = std::to_string(r);
    EXPECT_EQ(o.status, 1) << r;
    EXPECT_EQ(o.err, "deck fort.10, " + record_name(r) + ", line " + line + ": end of file after 1 of " +
                         std::to_string(record_size(r)) + " values (the record starts on line " + line + ")\n");
    EXPECT_EQ(o.out, "") << r;
    start = whole.find('\n', start) + 1;
  }
}

// Line ends of another system and a UTF-8 byte-order mark: the deck reads as the plain one and
// the results are the same to the last digit.
TEST_F(Hardening, ForeignLineEndsAndByteOrderMark) {
  const std::string plain = deck_text(small_header(3), testing::two_waves);
  dir.write("fort.10", plain);
  ASSERT_EQ(dir.run("--points 16").status, 0);
  std::string crlf;
  for (const auto& line : lines_of(plain)) crlf += line + "\r\n";
  const std::string bom = "\xEF\xBB\xBF";
  for (const auto& [what, deck] : std::vector<std::pair<const char*, std::string>>{
           {"CRLF", crlf}, {"byte-order mark", bom + plain}, {"byte-order mark and CRLF", bom + crlf}}) {
    RunDir other;
    other.write("fort.10", deck);
    const Outcome o = other.run("--points 16");
    EXPECT_EQ(o.status, 0) << what << ": " << o.err;
    EXPECT_EQ(o.err, "") << what;
    EXPECT_EQ(slurp(other / "fort.11"), slurp(dir / "fort.11")) << what;
    EXPECT_EQ(slurp(other / "fort.16"), slurp(dir / "fort.16")) << what;
  }
}

// ---- Interruption -------------------------------------------------------------------------------

// A run started with fork and exec, its standard output on a pipe that the test reads line by
// line, its standard error in a file.
class Child {
 public:
  // `ignore_interrupt`: SIGINT is ignored in the child, as for a background job of a shell.
  Child(const RunDir& dir, const std::vector<std::string>& args, bool ignore_interrupt) : err_(dir.root() / "stderr") {
    std::vector<std::string> words{kExe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string work = dir.work().string(), err = err_.string();
    // The environment without the unit names, so that the units are the fort.n files of `dir`.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).substr(0, 4) != "FORT") envp.push_back(*e);
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {  // only async-signal-safe calls until exec
      ::signal(SIGINT, ignore_interrupt ? SIG_IGN : SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::signal(SIGHUP, SIG_DFL);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(work.c_str()) != 0 || e < 0 || ::dup2(fds[1], 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
      ::close(fds[0]);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Reads standard output until it holds `text` or ends; false if it ended without it. A run
  // that stays silent for a minute is taken as hung.
  bool read_until(const std::string& text) {
    while (out.find(text) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      char chunk[4096];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return false;
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  void send(int signal) const { ::kill(pid_, signal); }
  // Reads standard output to its end and waits for the exit: the status, or -1 when a signal
  // killed the program.
  int finish() {
    read_until(std::string(1, '\0'));
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    err = slurp(err_);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string out, err;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  fs::path err_;
};

struct Stop {
  int signal;
  const char* name;
  int status;
};

void PrintTo(const Stop& stop, std::ostream* out) {
  *out << stop.name << " (signal " << stop.signal << "), status " << stop.status;
}

class Interruption : public Hardening, public ::testing::WithParamInterface<Stop> {};

// A long run (a million steps of a 256-point grid) receives the signal after its first step. It
// stops at the end of the step under way: the step and its model time on standard error, status
// 128 + signal, and in the result files the whole records of exactly the steps done.
TEST_P(Interruption, StopsAtAStepBoundary) {
  const Stop& stop = GetParam();
  DeckHeader h;
  h.m = 7;
  h.nstep = 1000000;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  Child run(dir, {"--quiet", "--points", "256"}, false);
  ASSERT_TRUE(run.read_until(" TIME STEP 1\n")) << "no first step";
  run.send(stop.signal);
  const int status = run.finish();
  EXPECT_EQ(status, stop.status) << run.err;

  const std::string head = std::string("interrupted by ") + stop.name + " after time step ";
  const std::string tail = "; the run stops with its records up to that step written\n";
  ASSERT_EQ(run.err.substr(0, head.size()), head) << run.err;
  ASSERT_GE(run.err.size(), head.size() + tail.size());
  EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
  int step = 0;
  double time = 0.0;
  ASSERT_EQ(std::sscanf(run.err.c_str() + head.size(), "%d (model time %lf)", &step, &time), 2) << run.err;
  ASSERT_GE(step, 1);
  EXPECT_LT(step, h.nstep);
  // TIME is accumulated by 2 step additions of DT/2 = 0.02, each rounded by at most half an ulp.
  const auto s = static_cast<std::size_t>(step);
  EXPECT_NEAR(time, 0.04 * step, step * time * std::numeric_limits<double>::epsilon());

  EXPECT_EQ(lines_of(run.out).size(), s);
  EXPECT_EQ(lines_of(run.out).back(), " TIME STEP " + std::to_string(step));
  const Records spectra = spectrum_records(dir / "fort.11", 256), grids = grid_records(dir / "fort.16", 256);
  EXPECT_TRUE(spectra.whole);
  EXPECT_TRUE(grids.whole);
  EXPECT_EQ(spectra.count, s);
  EXPECT_EQ(grids.count, s);
}

INSTANTIATE_TEST_SUITE_P(Hardening, Interruption,
                         ::testing::Values(Stop{SIGINT, "SIGINT", 130}, Stop{SIGTERM, "SIGTERM", 143},
                                           Stop{SIGHUP, "SIGHUP", 129}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGINT ignored when the run starts (a shell script's background command) stays ignored: the
// run goes on to its last step.
TEST_F(Hardening, IgnoredInterruptStaysIgnored) {
  DeckHeader h;
  h.m = 5;
  h.nstep = 3000;
  dir.write("fort.10", deck_text(h, testing::two_waves));
  Child run(dir, {"--quiet", "--points", "64"}, true);
  ASSERT_TRUE(run.read_until(" TIME STEP 1\n"));
  run.send(SIGINT);
  EXPECT_EQ(run.finish(), 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lines_of(run.out).size(), 3000u);
  EXPECT_EQ(grid_records(dir / "fort.16", 64).count, 3000u);
}

}  // namespace
}  // namespace twolayer
