// The run's manifest on the built executable: where it goes, what a run that cannot write it
// leaves, and how a run that fails after its start is recorded. Its contents are read back by the
// Python reader's tests (tests/python/test_manifest.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/manifest_reading.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;
using testing::Outcome;
using testing::RunDir;
using testing::slurp;
using Files = std::vector<std::string>;

const std::string& kExe = testing::twolayer_executable();

class Manifest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
    DeckHeader h;
    h.m = 3;
    h.nstep = 3;
    dir.write("fort.10", deck_text(h, testing::two_waves));
  }
  RunDir dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --manifest names it; the run's files are listed there, the manifest itself not.
TEST_F(Manifest, OptionNamesTheFile) {
  const Outcome o = dir.run("--points 16 --manifest of-run.json --energy");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.12", "fort.16", "of-run.json"}));
  const std::string text = slurp(dir / "of-run.json");
  EXPECT_TRUE(contains(text, "{\"name\": \"unit 12\", \"path\": \"fort.12\"}")) << text;
  EXPECT_FALSE(contains(text, "\"path\": \"of-run.json\"")) << text;
  EXPECT_TRUE(contains(text, "\"steps\": [1, 2, 3]")) << text;
  EXPECT_TRUE(contains(text, "\"status\": \"finished\"")) << text;
}

// A manifest that cannot be written ends the run before any result file is made: an earlier
// run's units stay as they were.
TEST_F(Manifest, UnwritableManifestWritesNothing) {
  dir.write("fort.16", "an earlier run's grid\n");
  const Outcome o = dir.run("--points 16 --manifest missing/run.json");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.err, "cannot save the run's manifest to missing/run.json")) << o.err;
  EXPECT_TRUE(contains(o.err, "No such file or directory")) << o.err;
  EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.16"}));
  EXPECT_EQ(slurp(dir / "fort.16"), "an earlier run's grid\n");
}

// A result file that cannot be made after the manifest (a NetCDF file in a missing folder) leaves
// a manifest that says the run failed, not one that says it runs.
TEST_F(Manifest, FailureAfterTheStartIsRecorded) {
  const Outcome o = dir.run("--points 16 --netcdf missing/run.nc");
  EXPECT_EQ(o.status, 1);
  const std::string text = slurp(dir / "twolayer-run.json");
  EXPECT_TRUE(contains(text, "\"status\": \"failed\"")) << text;
  EXPECT_TRUE(contains(text, "\"count\": 0")) << text;
  EXPECT_FALSE(std::filesystem::exists(dir / "twolayer-run.json.tmp"));
}

// A manifest read back (a continuation's earlier part, a manifest of the folder) is refused with
// its reason when it is not one this program writes: nesting beyond a manifest's (which would
// exhaust the stack), numbers beyond a double or a step, lists of unequal length.
TEST(EarlierManifest, DamagedOrAlteredOnesAreRefusedWithTheReason) {
  const std::string head = R"({"format": 1, "program": "twolayer", "deck": {"file": "fort.10"},
    "files": [{"name": "unit 16", "path": "fort.16"}], "schedule": {"initial_state": false}, "status": "finished",)";
  const std::string ends = R"("start": {"step": 0, "time": 0}, "end": {"step": 2, "time": 0.1},)";
  const std::string records =
      R"("records": {"count": 2, "steps": [1, 2], "start_times": [0, 0.05], "times": [0.05, 0.1]}})";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // empty: read
  };
  const Case cases[] = {
      {"as written", head + ends + records, ""},
      {"nested deeper than a manifest", head + ends + R"("records": )" + std::string(100000, '[') + "}",
       "nested deeper"},
      {"a time beyond a double",
       head + R"("start": {"step": 0, "time": 1e999}, "end": {"step": 2, "time": 0.1},)" + records,
       "not a finite number"},
      {"a step beyond the last",
       head + R"("start": {"step": 0, "time": 0}, "end": {"step": 1e10, "time": 0.1},)" + records,
       "end.step is not a step"},
      {"lists of unequal length",
       head + ends + R"("records": {"count": 2, "steps": [1, 2], "start_times": [0], "times": [0.05, 0.1]}})",
       "differ in length"},
      {"steps beyond its end",
       head + ends + R"("records": {"count": 2, "steps": [1, 3], "start_times": [0, 0.05], "times": [0.05, 0.1]}})",
       "not increasing"},
      {"another program's", R"({"format": 1, "program": "other"})", "not a manifest of format 1"},
      {"cut short", (head + ends + records).substr(0, 150), "the text ends"},
  };
  testing::RunDir dir;
  for (const Case& c : cases) {
    dir.write("m.json", c.text);
    std::string problem;
    const std::optional<EarlierManifest> read = read_earlier_manifest((dir / "m.json").string(), problem);
    if (std::string(c.reason).empty()) {
      ASSERT_TRUE(read.has_value()) << c.what << ": " << problem;
      EXPECT_EQ(read->records.steps, (std::vector<int>{1, 2})) << c.what;
      EXPECT_EQ(read->records.times, (std::vector<double>{0.05, 0.1})) << c.what;
      EXPECT_EQ(read->end.step, 2) << c.what;
      ASSERT_NE(read->file_named("unit 16"), nullptr) << c.what;
      EXPECT_EQ(read->file_named("unit 16")->from_step, 0) << c.what;
    } else {
      EXPECT_FALSE(read.has_value()) << c.what;
      EXPECT_TRUE(contains(problem, c.reason)) << c.what << ": " << problem;
    }
  }
}

}  // namespace
}  // namespace twolayer
