#include "io/record_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "io/io_error.hpp"
#include "io/units.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "twolayer_io_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(path_);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RecordWriter, RecordLayout) {
  TempDir dir;
  RecordWriter out((dir / "fort.11").string(), "unit 11");
  out.put(11L).put(4096L).end_record();
  out.put(std::complex<double>(0.5, -0.25)).put(std::complex<double>(1e-7, 0.0)).end_record();
  out.put(-0.0).put(0.1).put(3.0).put_text("  F  ").end_record();
  out.close();
  EXPECT_EQ(contents(dir / "fort.11"), "11 4096\n(0.5,-0.25) (1e-07,0)\n-0 0.1 3   F  \n");
}

// Every double written reads back as the same double (shortest round-trip form).
TEST(RecordWriter, RealsRoundTrip) {
  TempDir dir;
  std::mt19937_64 rng(7);
  std::vector<double> values;
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  values.push_back(4.9e-324);
  values.push_back(-1.7976931348623157e308);
  RecordWriter out((dir / "r").string(), "r");
  out.reserve(values.size());
  for (double v : values) out.put(v);
  out.end_record();
  out.close();
  std::istringstream in(contents(dir / "r"));
  std::string token;
  std::size_t k = 0;
  while (in >> token) {
    ASSERT_LT(k, values.size());
    EXPECT_EQ(std::strtod(token.c_str(), nullptr), values[k]) << token;
    ++k;
  }
  EXPECT_EQ(k, values.size());
}

TEST(RecordWriter, NothingWrittenCreatesNothing) {
  TempDir dir;
  {
    RecordWriter out((dir / "fort.16").string(), "unit 16");
    out.close();
  }
  EXPECT_FALSE(fs::exists(dir / "fort.16"));
}

TEST(RecordWriter, ReplacesAnEarlierFile) {
  TempDir dir;
  std::ofstream(dir / "fort.16") << "old contents, longer than the new ones\n";
  RecordWriter out((dir / "fort.16").string(), "unit 16");
  out.put(1.0).end_record();
  out.close();
  EXPECT_EQ(contents(dir / "fort.16"), "1\n");
}

TEST(RecordWriter, FullDeviceIsAnError) {
  RecordWriter out("/dev/full", "unit 16");
  try {
    out.put(1.0).put(2.0).end_record();
    out.close();
    FAIL() << "no error on /dev/full";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write unit 16 (/dev/full): No space left on device");
  }
}

TEST(RecordWriter, FileInAMissingDirectoryIsAnError) {
  RecordWriter out("/nonexistent/fort.11", "unit 11");
  EXPECT_FALSE(out.is_open());
  try {
    out.put(1L).end_record();
    FAIL() << "created a file in a missing directory";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot create unit 11 (/nonexistent/fort.11): No such file or directory");
  }
}

TEST(RecordWriter, ReadOnlyDirectoryIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  RecordWriter out((dir / "fort.11").string(), "unit 11");
  try {
    out.put(1L).end_record();
    FAIL() << "created a file in a read-only directory";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create unit 11 (" + (dir / "fort.11").string() + "): Permission denied");
  }
}

TEST(Units, EnvironmentNamesTheFile) {
  ::unsetenv("FORT37");
  EXPECT_EQ(unit_path(37), "fort.37");
  ::setenv("FORT37", "/tmp/elsewhere.dat", 1);
  EXPECT_EQ(unit_path(37), "/tmp/elsewhere.dat");
  ::setenv("FORT37", "", 1);
  EXPECT_EQ(unit_path(37), "fort.37");
  ::unsetenv("FORT37");
}

}  // namespace
}  // namespace twolayer
