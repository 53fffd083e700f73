// The run's manifest on the built executable: where it goes, what a run that cannot write it
// leaves, and how a run that fails after its start is recorded. Its contents are read back by the
// Python reader's tests (tests/python/test_manifest.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace twolayer
