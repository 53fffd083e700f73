// The files a run does not own, guarded on the built twolayer executable in a fresh temporary
// directory: a state file is written only under a free name or over a regular file, every file the
// run reads, writes or renames (the restart file, the state file, its temporary, the checkpoints)
// is distinct from every other, and the lock follows the state file's name and each result file's
// inode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// The small run of these tests: 16 points, `nstep` steps.
std::string small_deck(int nstep) {
  DeckHeader h;
  h.m = 3;
  h.nstep = nstep;
  return deck_text(h, testing::two_waves);
}

class OwnedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
    dir.write("fort.10", small_deck(2));
  }
  void shell(const std::string& command) const {
    ASSERT_EQ(std::system(("cd '" + dir.work().string() + "' && " + command).c_str()), 0) << command;
  }
  // A state file s.st of two steps, as a run saves it (and its fort.11, fort.16).
  void save_state() const {
    // With the units a continuation carries on (it keeps the saved run's options).
    const Outcome o = dir.run("--points 16 --energy --budget --probe 1 --save-state s.st");
    ASSERT_EQ(o.status, 0) << o.err;
  }
  RunDir dir;
};

// ---- Refused before step 1 --------------------------------------------------------------------

struct Refusal {
  const char* what;
  std::string setup;   // shell commands in the work directory first
  std::string prefix;  // environment of the run
  std::string args;
  std::string message;  // standard error without its line end
};

void PrintTo(const Refusal& r, std::ostream* out) {
  *out << r.what << ": " << excerpt(r.setup) << " then " << excerpt(r.prefix) << " twolayer " << excerpt(r.args)
       << ", stderr " << excerpt(r.message, 200);
}

class Refusals : public OwnedFiles, public ::testing::WithParamInterface<Refusal> {};

// Status 1 with the message, nothing on standard output, and every file of the folder as it was:
// no name replaced, no file made, no byte written.
TEST_P(Refusals, BeforeAnyWrite) {
  const Refusal& r = GetParam();
  if (r.args.find("--restart s.st") != std::string::npos) save_state();
  dir.write("precious", "keep me\n");
  if (!r.setup.empty()) shell(r.setup);
  const Files before = dir.files();
  std::vector<std::string> texts;
  for (const std::string& name : before)
    texts.push_back(fs::is_regular_file(dir / name) ? slurp(dir / name) : std::string());

  const Outcome o = dir.run("--points 16 " + r.args, r.prefix);
  EXPECT_EQ(o.status, 1) << r.what;
  EXPECT_EQ(o.err, r.message + "\n") << r.what;
  EXPECT_EQ(o.out, "") << r.what;
  EXPECT_EQ(dir.files(), before) << r.what;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (fs::is_regular_file(dir / before[i])) {
      EXPECT_EQ(slurp(dir / before[i]), texts[i]) << r.what << ": " << before[i];
    }
}

const std::string kSame = " are the same file; each needs a file of its own";
const std::string kRegular = "; a state file takes a free name or replaces a regular file";

INSTANTIATE_TEST_SUITE_P(
    OwnedFiles, Refusals,
    ::testing::Values(
        // What may stand under a state file's names.
        Refusal{"state file on a FIFO", "mkfifo s.st", "", "--save-state s.st",
                "cannot save the state file to s.st: it is a FIFO" + kRegular},
        Refusal{"state file on a symbolic link", "ln -s precious s.st", "", "--save-state s.st",
                "cannot save the state file to s.st: it is a symbolic link" + kRegular},
        Refusal{"state file on a folder", "mkdir s.st", "", "--save-state s.st",
                "cannot save the state file to s.st: it is a folder" + kRegular},
        Refusal{"temporary on a symbolic link", "ln -s precious s.st.tmp", "", "--save-state s.st",
                "cannot save the state file's temporary to s.st.tmp: it is a symbolic link" + kRegular},
        Refusal{"a checkpoint's name on a FIFO", "mkfifo s.st.2", "", "--save-state s.st --save-every 1",
                "cannot save the checkpoints to s.st.<step>: s.st.2 is a FIFO" + kRegular},
        Refusal{"manifest on a FIFO", "mkfifo m.json", "", "--manifest m.json",
                "cannot save the run's manifest to m.json: it is a FIFO; a manifest takes a free name or replaces a "
                "regular file"},
        Refusal{"manifest's temporary on a symbolic link", "ln -s precious m.json.tmp", "", "--manifest m.json",
                "cannot save the manifest's temporary to m.json.tmp: it is a symbolic link; a manifest takes a free "
                "name or replaces a regular file"},
        // A FIFO as the initial state would block the NetCDF library (the timeout ends a run that waits).
        Refusal{"initial state on a FIFO", "mkfifo start.nc", "timeout 60",
                "--points-y 16 --text off --netcdf r.nc --initial start.nc",
                "initial state start.nc is a FIFO: the initial state is read from a regular file (a NetCDF file)"},
        Refusal{"state file in a missing folder", "", "", "--save-state nodir/s.st",
                "cannot save the state file to nodir/s.st: its folder nodir cannot be used: No such file or directory"},
        Refusal{"state file under a file taken as folder", "", "", "--save-state precious/s.st",
                "cannot save the state file to precious/s.st: its folder precious is not a folder"},
        // The restart file is read before step 1 and must survive the run.
        Refusal{"unit 16 on the restart file", "", "FORT16=s.st", "--restart s.st",
                "the restart file (s.st) and unit 16 (s.st)" + kSame},
        Refusal{"unit 11 on the restart file", "", "FORT11=s.st", "--restart s.st",
                "the restart file (s.st) and unit 11 (s.st)" + kSame},
        Refusal{"unit 12 on the restart file", "", "FORT12=s.st", "--restart s.st --energy",
                "the restart file (s.st) and unit 12 (s.st)" + kSame},
        Refusal{"unit 13 on the restart file", "", "FORT13=s.st", "--restart s.st --budget",
                "the restart file (s.st) and unit 13 (s.st)" + kSame},
        Refusal{"unit 17 on the restart file", "", "FORT17=s.st", "--restart s.st --probe 1",
                "the restart file (s.st) and unit 17 (s.st)" + kSame},
        Refusal{"NetCDF file on the restart file", "", "", "--restart s.st --netcdf s.st",
                "the restart file (s.st) and the NetCDF file (s.st)" + kSame},
        // The state file, its temporary and the checkpoints are names of their own.
        Refusal{"state file on unit 16", "", "", "--save-state fort.16",
                "unit 16 (fort.16) and the state file (fort.16)" + kSame},
        Refusal{"state file on the deck", "", "", "--save-state fort.10",
                "the deck, unit 10 (fort.10) and the state file (fort.10)" + kSame},
        Refusal{"state file on the NetCDF file", "", "", "--netcdf r.nc --save-state r.nc",
                "the NetCDF file (r.nc) and the state file (r.nc)" + kSame},
        Refusal{"state file on unit 13", "", "", "--budget --save-state fort.13",
                "unit 13 (fort.13) and the state file (fort.13)" + kSame},
        Refusal{"state file on unit 17", "", "", "--probe 1 --save-state fort.17",
                "unit 17 (fort.17) and the state file (fort.17)" + kSame},
        Refusal{"unit 16 on a checkpoint's name", "", "FORT16=x.st.2", "--save-state x.st --save-every 1",
                "unit 16 (x.st.2) and the checkpoints (x.st.<step>)" + kSame},
        Refusal{"unit 11 on a checkpoint's temporary", "", "FORT11=x.st.4.tmp", "--save-state x.st --save-every 2",
                "unit 11 (x.st.4.tmp) and the checkpoints (x.st.<step>)" + kSame},
        Refusal{"unit 16 on the state file's temporary", "", "FORT16=z.st.tmp", "--save-state z.st",
                "unit 16 (z.st.tmp) and the state file's temporary (z.st.tmp)" + kSame},
        Refusal{"unit 16 on a lock file's name", "", "FORT16=.twolayer.lock", "",
                "unit 16 (.twolayer.lock) has the name of a lock file of the runs (.twolayer.lock); it needs a file of "
                "its own"},
        Refusal{"the deck on a state file's lock", "cp fort.10 .s.st.twolayer.lock", "FORT10=.s.st.twolayer.lock",
                "--save-state s.st",
                "the deck, unit 10 (.s.st.twolayer.lock) has the name of a lock file of the runs (.twolayer.lock); it "
                "needs a file of its own"},
        Refusal{"the deck on a checkpoint's name through a link", "ln -s fort.10 deck.link", "FORT10=deck.link",
                "--save-state fort --save-every 1 --steps 1", "the deck, unit 10 (deck.link) and the checkpoints (fort.<step>)" + kSame}),
    testing::NameFromWhat{});

// A device node under the state file's name (root may make one: a copy of /dev/null) is left as
// it is, never replaced by a regular file.
TEST_F(OwnedFiles, DeviceNodeIsNotReplaced) {
  if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node";
  const Outcome o = dir.run("--points 16 --save-state null");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cannot save the state file to null: it is a character device" + kRegular + "\n");
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
  EXPECT_FALSE(fs::exists(dir / "fort.11"));
}

// ---- What a run may share ----------------------------------------------------------------------

// A run continued in place: the restart file is read whole before step 1 and the state saved at
// the end replaces it, two steps on; a stale temporary (a hard link of the deck) is removed, not
// written through.
TEST_F(OwnedFiles, RestartFileReplacedByItsContinuation) {
  save_state();
  const std::string deck = slurp(dir / "fort.10");
  shell("ln fort.10 s.st.tmp");
  const Outcome o = dir.run("--restart s.st --save-state s.st --steps 2");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, " TIME STEP 3\n TIME STEP 4\n");
  const auto lines = lines_of(slurp(dir / "s.st"));
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.at(lines.size() - 2).substr(0, 2), "4 ") << lines.at(lines.size() - 2);  // the step, then the checksum
  EXPECT_EQ(slurp(dir / "fort.10"), deck);
  EXPECT_FALSE(fs::exists(dir / "s.st.tmp"));
  EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.12", "fort.13", "fort.16", "fort.17", "s.st", "twolayer-run.json"}));
}

// ---- Locks --------------------------------------------------------------------------------------

// Another run saving its state under the same name, from another result folder: refused with the
// process named, whatever the folders.
TEST_F(OwnedFiles, StateNameIsLocked) {
  RunDir shared;
  const std::string folder = fs::canonical(shared.work()).string();
  const std::string lock = folder + "/.s.st.twolayer.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(::write(fd, (pid + "\n").data(), pid.size() + 1), static_cast<ssize_t>(pid.size() + 1));

  const std::string state = (shared.work() / "s.st").string();
  Outcome o = dir.run("--points 16 --save-state '" + state + "' --save-every 1");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "another run (process " + pid + ") is saving its state to " + state + " and holds its lock " + lock +
                       "; wait for it to end or save the state under another name\n");
  EXPECT_EQ(dir.files(), Files{"fort.10"});
  ::close(fd);

  // Released: the run takes the lock over and leaves no lock file behind.
  o = dir.run("--points 16 --save-state '" + state + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(shared.files(), Files{"s.st"});
}

// A hard link of a result file into another folder: a run writing it there is refused while
// another process holds the file (as a run holds each of its result files), and its bytes stay.
TEST_F(OwnedFiles, HardLinkedResultFileIsLocked) {
  RunDir other;
  other.write("fort.16", "the other run's grid\n");
  const int fd = ::open((other / "fort.16").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
  fs::create_hard_link(other / "fort.16", dir / "fort.16");

  Outcome o = dir.run("--points 16");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "another run is writing unit 16 (fort.16) under another name of the same file (a hard link); wait for it "
            "to end or give this run a file of its own\n");
  EXPECT_EQ(slurp(other / "fort.16"), "the other run's grid\n");
  EXPECT_FALSE(fs::exists(dir / "fort.11"));
  ::close(fd);

  o = dir.run("--points 16");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines_of(slurp(other / "fort.16")).size(), 2u);
}

// A run holds the files it creates too: while it runs (here: a long run held by its standard
// output, a pipe read no further than its first line), the lock of its new fort.16 is taken.
TEST_F(OwnedFiles, CreatedResultFileIsHeld) {
  dir.write("fort.10", small_deck(100000));  // more console lines than a pipe holds
  const std::string fifo = (dir.root() / "console").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string command = "cd '" + dir.work().string() + "' && unset FORT10 FORT11 FORT16; '" + kExe +
                              "' --quiet --points 16 >'" + fifo + "' 2>/dev/null &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Opening the FIFO waits for the run to open its standard output: its files are made by then
  // once its first console line arrives.
  const int console = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(console, 0);
  char line[16] = {};
  ASSERT_GT(::read(console, line, 12), 0);
  const int fd = ::open((dir / "fort.16").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_NE(::fcntl(fd, F_OFD_SETLK, &whole), 0) << "the run's fort.16 is not held";
  ::close(fd);
  ::close(console);  // the run stops at its next console line: "cannot write the console"
}

}  // namespace
}  // namespace twolayer
