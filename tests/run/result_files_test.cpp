// The result files of a run, guarded on the built twolayer executable in a fresh temporary
// directory: no two units (nor the deck, the NetCDF file or the console) on one file, one run at
// a time in a result folder, open standard descriptors, broken pipes and hang-ups, bounded deck
// reading and memory, and what a failed run leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::deck_text;
using testing::excerpt;
using testing::lines_of;
using testing::Outcome;
using testing::RunDir;
using testing::slurp;

const std::string& kExe = testing::twolayer_executable();
using Files = std::vector<std::string>;

class ResultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  RunDir dir;
};

// The small run of these tests: 16 points, `nstep` steps.
std::string small_deck(int nstep) {
  DeckHeader h;
  h.m = 3;
  h.nstep = nstep;
  return deck_text(h, testing::two_waves);
}

// ---- Two names for one file ---------------------------------------------------------------------

struct Alias {
  const char* what;
  std::string setup;   // shell commands run in the work directory first (links, folders)
  std::string prefix;  // environment of the run
  std::string args;
  std::string message;  // standard error without its line end
};

void PrintTo(const Alias& a, std::ostream* out) {
  *out << a.what << ": " << excerpt(a.setup) << " then " << excerpt(a.prefix) << " twolayer " << excerpt(a.args)
       << ", stderr " << excerpt(a.message, 200);
}

class Aliases : public ResultFiles, public ::testing::WithParamInterface<Alias> {};

// Refused before anything is opened for writing: status 1, the two names in the message, the
// deck unchanged and no result file made.
TEST_P(Aliases, RefusedBeforeAnyWrite) {
  const Alias& a = GetParam();
  const std::string deck = small_deck(2);
  dir.write("fort.10", deck);
  if (!a.setup.empty()) {
    ASSERT_EQ(std::system(("cd '" + dir.work().string() + "' && " + a.setup).c_str()), 0);
  }
  const Files before = dir.files();
  const Outcome o = dir.run("--points 16 " + a.args, a.prefix);
  EXPECT_EQ(o.status, 1) << a.what;
  EXPECT_EQ(o.err, a.message + "\n") << a.what;
  EXPECT_EQ(o.out, "") << a.what;
  EXPECT_EQ(slurp(dir / "fort.10"), deck) << a.what;
  EXPECT_EQ(dir.files(), before) << a.what;
}

const std::string kSame = " are the same file; each needs a file of its own";

INSTANTIATE_TEST_SUITE_P(
    ResultFiles, Aliases,
    ::testing::Values(
        Alias{"unit 11 on the deck", "", "FORT11=fort.10", "",
              "the deck, unit 10 (fort.10) and unit 11 (fort.10)" + kSame},
        Alias{"unit 16 on the deck", "", "FORT16=fort.10", "",
              "the deck, unit 10 (fort.10) and unit 16 (fort.10)" + kSame},
        Alias{"units 11 and 16 on one new file", "", "FORT11=same FORT16=same", "",
              "unit 11 (same) and unit 16 (same)" + kSame},
        Alias{"unit 11 on fort.16 by another spelling", "", "FORT11=./sub/../fort.16", "",
              "unit 11 (./sub/../fort.16) and unit 16 (fort.16)" + kSame},
        Alias{"unit 11 through a link to the deck", "ln -s fort.10 deck.link", "FORT11=deck.link", "",
              "the deck, unit 10 (fort.10) and unit 11 (deck.link)" + kSame},
        Alias{"unit 16 through a hard link to the deck", "ln fort.10 deck.hard", "FORT16=deck.hard", "",
              "the deck, unit 10 (fort.10) and unit 16 (deck.hard)" + kSame},
        Alias{"unit 11 through a dangling link to fort.16", "ln -s fort.16 grid.link", "FORT11=grid.link", "",
              "unit 11 (grid.link) and unit 16 (fort.16)" + kSame},
        Alias{"two new files through a linked folder", "mkdir real && ln -s real alias",
              "FORT11=real/out FORT16=alias/out", "", "unit 11 (real/out) and unit 16 (alias/out)" + kSame},
        Alias{"NetCDF file on unit 16", "", "", "--netcdf fort.16",
              "unit 16 (fort.16) and the NetCDF file (fort.16)" + kSame},
        Alias{"NetCDF file on the deck", "", "", "--netcdf fort.10",
              "the deck, unit 10 (fort.10) and the NetCDF file (fort.10)" + kSame},
        Alias{"NetCDF file on unit 11 through a link", "ln -s fort.11 run.nc", "", "--netcdf run.nc",
              "unit 11 (fort.11) and the NetCDF file (run.nc)" + kSame},
        Alias{"unit 12 on unit 11", "", "FORT12=fort.11", "--energy", "unit 11 (fort.11) and unit 12 (fort.11)" + kSame},
        Alias{"unit 16 on the captured standard output", "", "FORT16=../stdout", "",
              "unit 16 (../stdout) is also the program's standard output; the console lines would mix with its "
              "records"}),
    testing::NameFromWhat{});

// Character devices take any number of writers: /dev/null for both units runs.
TEST_F(ResultFiles, DevicesMayBeShared) {
  dir.write("fort.10", small_deck(2));
  const Outcome o = dir.run("--points 16", "FORT11=/dev/null FORT16=/dev/null");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.files(), (Files{"fort.10", "twolayer-run.json"}));
}

// ---- Standard descriptors -----------------------------------------------------------------------

// A run started with descriptor 0, 1 or 2 closed opens /dev/null there before any file: no console
// line lands in fort.11 (which would otherwise get descriptor 1).
TEST_F(ResultFiles, ClosedStandardDescriptors) {
  for (const char* closed : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    RunDir run;
    run.write("fort.10", small_deck(3));
    // sh runs the program with the descriptors closed; the test's own redirections apply to sh.
    const Outcome o = run.run("--points 16", std::string("sh -c 'exec \"$0\" --points 16 ") + closed + "'");
    EXPECT_EQ(o.status, 0) << closed << ": " << o.err;
    const auto spectrum = lines_of(slurp(run / "fort.11"));
    ASSERT_EQ(spectrum.size(), 4u) << closed;
    EXPECT_EQ(spectrum[0], "3 16") << closed;
    for (const std::string& line : spectrum) EXPECT_EQ(line.find("TIME STEP"), std::string::npos) << closed;
    EXPECT_EQ(lines_of(slurp(run / "fort.16")).size(), 3u) << closed;
  }
}

// ---- Pipes and hang-ups -------------------------------------------------------------------------

// The program started with its standard output on a pipe whose reading end is closed, standard
// error in a file. Returns the exit status (-1 when a signal killed it) and the error text.
Outcome run_into_closed_pipe(const RunDir& dir, const std::string& prefix) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  ::close(fds[0]);
  const std::string command = "cd '" + dir.work().string() + "' && unset FORT10 FORT11 FORT16; " + prefix + " '" +
                              kExe + "' --quiet --points 16 2>'" + (dir.root() / "stderr").string() + "'";
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a pipeline's commands
    if (::dup2(fds[1], 1) < 0) ::_exit(127);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.err = slurp(dir.root() / "stderr");
  return o;
}

// `twolayer | head -1`: a console whose reader has gone is a failed write (status 1, the reason),
// not a silent death by SIGPIPE; the records written before it stay whole.
TEST_F(ResultFiles, ConsoleOnABrokenPipe) {
  dir.write("fort.10", small_deck(3));
  const Outcome o = run_into_closed_pipe(dir, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot write the console (standard output): Broken pipe\n");
  EXPECT_EQ(slurp(dir / "fort.11"), "");
  EXPECT_EQ(slurp(dir / "fort.16"), "");
}

// A unit on a FIFO whose reader quits after the first record: the next write fails with the unit,
// its file and the reason.
TEST_F(ResultFiles, UnitOnAFifoWhoseReaderQuits) {
  dir.write("fort.10", small_deck(100000));
  ASSERT_EQ(::mkfifo((dir / "grid.fifo").c_str(), 0600), 0);
  const std::string command = "cd '" + dir.work().string() + "' && FORT16=grid.fifo '" + kExe +
                              "' --quiet --points 16 >/dev/null 2>'" + (dir.root() / "stderr").string() + "'";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  {
    std::ifstream fifo(dir / "grid.fifo");
    std::string first;
    std::getline(fifo, first);
    EXPECT_FALSE(first.empty());
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(slurp(dir.root() / "stderr"), "cannot write unit 16 (grid.fifo): Broken pipe\n");
}

// ---- One run at a time --------------------------------------------------------------------------

// The lock of a result folder held by another process (here the test, as a run holds it): the
// run is refused naming that process, and nothing of the earlier results is touched.
TEST_F(ResultFiles, SecondRunInAFolderIsRefused) {
  dir.write("fort.10", small_deck(2));
  dir.write("fort.11", "the first run's spectrum\n");
  dir.write("fort.16", "the first run's grid\n");
  dir.write("run.nc", "the first run's NetCDF file\n");
  const fs::path lock = dir / ".twolayer.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(::write(fd, (pid + "\n").data(), pid.size() + 1), static_cast<ssize_t>(pid.size() + 1));

  struct Case {
    const char* what;
    std::string prefix, args;
  };
  RunDir elsewhere;
  elsewhere.write("fort.10", small_deck(2));
  const std::string folder = fs::canonical(dir.work()).string();
  for (const Case& c : {Case{"the same folder", "", ""}, Case{"with a NetCDF file", "", "--netcdf run.nc"},
                        Case{"unit 16 into the held folder",
                             "FORT10='" + (dir / "fort.10").string() + "' FORT16='" + (dir / "fort.16").string() + "'",
                             ""}}) {
    const RunDir& run = c.prefix.empty() ? dir : elsewhere;
    const Outcome o = run.run("--points 16 " + c.args, c.prefix);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.err, "another run (process " + pid + ") is writing results in " + folder + " and holds its lock " +
                         folder + "/.twolayer.lock; wait for it to end or run in another folder\n")
        << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_EQ(slurp(dir / "fort.11"), "the first run's spectrum\n") << c.what;
    EXPECT_EQ(slurp(dir / "fort.16"), "the first run's grid\n") << c.what;
    EXPECT_EQ(slurp(dir / "run.nc"), "the first run's NetCDF file\n") << c.what;
  }
  EXPECT_FALSE(fs::exists(elsewhere / "fort.11"));
  ::close(fd);

  // Released: the next run takes the stale lock file over and removes it at its end.
  const Outcome o = dir.run("--points 16");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.16", "run.nc", "twolayer-run.json"}));
}

// A link planted under the lock file's name is not followed: the run is refused and the link's
// target keeps its bytes.
TEST_F(ResultFiles, LinkedLockFileIsNotFollowed) {
  dir.write("fort.10", small_deck(2));
  dir.write("precious", "keep me\n");
  fs::create_symlink("precious", dir / ".twolayer.lock");
  const Outcome o = dir.run("--points 16");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot lock the result folder: cannot open " + fs::canonical(dir.work()).string() +
                       "/.twolayer.lock: Too many levels of symbolic links\n");
  EXPECT_EQ(slurp(dir / "precious"), "keep me\n");
  EXPECT_FALSE(fs::exists(dir / "fort.11"));
}

// ---- Bounded input and memory -------------------------------------------------------------------

// An endless deck is refused at once with flat memory (an address-space limit of 200 MB would stop
// a reader that takes the file whole); an endless tail after the last record is never read.
TEST_F(ResultFiles, EndlessDecks) {
#ifdef TWOLAYER_SANITIZED
  const std::string limit;  // the sanitizers reserve terabytes of address space
#else
  const std::string limit = "ulimit -v 200000;";
#endif
  Outcome o = dir.run("--points 16", limit + "FORT10=/dev/zero");
  EXPECT_EQ(o.status, 1);
  std::string zeros;
  for (int k = 0; k < 40; ++k) zeros += "\\x00";
  EXPECT_EQ(o.err, "deck /dev/zero, record 1 (u, m), line 1: '" + zeros + "...' is not a number\n");

  dir.write("deck", small_deck(2));
  o = dir.run("--points 16", limit + "cat deck /dev/zero | FORT10=/dev/stdin");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines_of(slurp(dir / "fort.16")).size(), 2u);
}

// The deck is opened and read before the model's memory is taken, and a run that cannot get its
// memory says how much it needs.
TEST_F(ResultFiles, MemoryIsTakenAfterTheDeckAndNamedWhenMissing) {
#ifdef TWOLAYER_SANITIZED
  GTEST_SKIP() << "an address-space limit stops the sanitizers themselves";
#else
  const std::string limit = "ulimit -v 300000;";
  dir.write("fort.11", "the first run's spectrum\n");
  dir.write("fort.16", "the first run's grid\n");
  Outcome o = dir.run("--points 1048576 --order 16", limit);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot open deck fort.10 (fort.10): No such file or directory\n");

  DeckHeader h;
  h.m = 19;
  h.ndiv = 10000;
  h.tref = 1.0;
  dir.write("fort.10", deck_text(h, [](double) { return std::array<double, 5>{}; }));
  o = dir.run("--points 1048576 --order 16", limit);
  EXPECT_EQ(o.status, 1);
  // The model, its deck and the records of units 11 and 16.
  EXPECT_EQ(o.err, "not enough memory for a run of 1048576 points at order 16: it needs about 5555 MB\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.16"}));
  EXPECT_EQ(slurp(dir / "fort.11"), "the first run's spectrum\n");
  EXPECT_EQ(slurp(dir / "fort.16"), "the first run's grid\n");
#endif
}

// ---- What a failed run leaves -------------------------------------------------------------------

// Once the deck is accepted, every result file of the run is created afresh before step 1; a
// refusal before that leaves every file as it was.
struct Leftover {
  const char* what;
  std::string deck;
  std::string prefix, args;
  int status;
  // What each of fort.11, fort.12 and fort.16 holds afterwards: "old" (the earlier run's text),
  // the number of lines of this run, or "new" (this run's lines, as many as the steps the loop had
  // begun when a failure on the record thread reached it).
  std::string unit11, unit12, unit16;
};

void PrintTo(const Leftover& l, std::ostream* out) {
  *out << l.what << ": " << excerpt(l.prefix) << " twolayer " << l.args << " -> status " << l.status << ", fort.11 "
       << l.unit11 << ", fort.12 " << l.unit12 << ", fort.16 " << l.unit16;
}

class Leftovers : public ResultFiles, public ::testing::WithParamInterface<Leftover> {};

TEST_P(Leftovers, EarlierFilesAreKeptWholeOrReplacedWhole) {
  const Leftover& l = GetParam();
  dir.write("fort.10", l.deck);
  for (const char* unit : {"fort.11", "fort.12", "fort.16"}) dir.write(unit, "old\n");
  const Outcome o = dir.run("--points 16 " + l.args, l.prefix);
  EXPECT_EQ(o.status, l.status) << l.what << ": " << o.err;
  const std::pair<const char*, std::string> units[] = {
      {"fort.11", l.unit11}, {"fort.12", l.unit12}, {"fort.16", l.unit16}};
  for (const auto& [unit, expected] : units) {
    const std::string text = slurp(dir / unit);
    if (expected == "old") {
      EXPECT_EQ(text, "old\n") << l.what << ": " << unit;
    } else if (expected == "new") {
      EXPECT_NE(text, "old\n") << l.what << ": " << unit;
    } else {
      EXPECT_EQ(std::to_string(lines_of(text).size()), expected) << l.what << ": " << unit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ResultFiles, Leftovers,
    ::testing::Values(Leftover{"deck refused", "0.0 3\n0 2\n", "", "--energy", 1, "old", "old", "old"},
                      Leftover{"no steps", small_deck(0), "", "--energy", 0, "0", "0", "0"},
                      Leftover{"no steps without energy", small_deck(0), "", "", 0, "0", "old", "0"},
                      Leftover{"unit 11 fails in step 1", small_deck(3), "FORT11=/dev/full", "--energy", 1, "old",
                               "new", "0"},
                      Leftover{"unit 12 fails in step 1", small_deck(3), "FORT12=/dev/full", "--energy", 1, "2",
                               "old", "1"},
                      Leftover{"a complete run", small_deck(3), "", "--energy", 0, "4", "3", "3"}),
    testing::NameFromWhat{});

}  // namespace
}  // namespace twolayer
