#include "io/record_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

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

// The text of the reals where the form is chosen: the sign of zero, the switch between the fixed
// and the scientific form on both sides of 1 (the fixed form on a tie of lengths), integers up to
// 2^53, the ends of the range, subnormals and the widest text (24 characters), non-finite values.
// Each text is what std::to_chars writes, the reference the records are read against.
struct RealText {
  double value;
  const char* text;
};
const RealText kRealTexts[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {1.0, "1"},
    {-1.5, "-1.5"},
    {0.1, "0.1"},
    {2.0 / 3.0, "0.6666666666666666"},
    {1e-7, "1e-07"},
    {1e-5, "1e-05"},
    {1e-4, "1e-04"},
    {1.5e-4, "0.00015"},
    {1e-3, "0.001"},
    {1e4, "10000"},
    {1e5, "1e+05"},
    {123e5, "12300000"},
    {1e15, "1e+15"},
    {1e22, "1e+22"},
    {1e23, "1e+23"},
    {9007199254740992.0, "9007199254740992"},
    {DBL_MAX, "1.7976931348623157e+308"},
    {-DBL_MIN, "-2.2250738585072014e-308"},
    {-2.2250738585072009e-308, "-2.225073858507201e-308"},
    {DBL_TRUE_MIN, "5e-324"},
    {INFINITY, "inf"},
    {-INFINITY, "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), "nan"},
};

TEST(RecordWriter, RealTexts) {
  for (const RealText& c : kRealTexts) {
    char reference[64];
    char* const end = std::to_chars(reference, reference + sizeof reference, c.value).ptr;
    ASSERT_EQ(std::string(reference, end), c.text);
  }
  // Each value in a record of its own; all of them as one sequence of reals, and as one sequence
  // of complex values (each value with the next); and the table 20 times over, one put each, into
  // a writer never told to reserve, so that its buffer grows within that record.
  std::vector<double> values;
  std::vector<std::complex<double>> pairs;
  std::vector<std::string> expected;
  std::string all, all_pairs;
  for (std::size_t k = 0; k < std::size(kRealTexts); ++k) {
    const RealText& next = kRealTexts[(k + 1) % std::size(kRealTexts)];
    values.push_back(kRealTexts[k].value);
    pairs.emplace_back(kRealTexts[k].value, next.value);
    const char* blank = k == 0 ? "" : " ";
    expected.emplace_back(kRealTexts[k].text);
    all.append(blank).append(kRealTexts[k].text);
    all_pairs.append(blank).append("(").append(kRealTexts[k].text).append(",").append(next.text).append(")");
  }
  expected.push_back(all);
  expected.push_back(all_pairs);
  std::string repeated = all;
  for (int i = 1; i < 20; ++i) repeated.append(" ").append(all);
  ASSERT_GT(repeated.size(), 4096u);  // more than the writer starts with
  expected.push_back(repeated);

  TempDir dir;
  RecordWriter out((dir / "fort.16").string(), "unit 16");
  for (double v : values) out.put(v).end_record();
  out.put(std::span<const double>(values)).end_record();
  out.put(std::span<const std::complex<double>>(pairs)).end_record();
  for (int i = 0; i < 20; ++i)
    for (double v : values) out.put(v);
  out.end_record();
  out.close();

  std::istringstream in(contents(dir / "fort.16"));
  std::string record;
  std::size_t k = 0;
  while (std::getline(in, record)) {
    ASSERT_LT(k, expected.size());
    EXPECT_EQ(record, expected[k]) << "record " << k;
    ++k;
  }
  EXPECT_EQ(k, expected.size());
}

// Integers are written in full, with their sign, whatever their size.
TEST(RecordWriter, IntegerTexts) {
  TempDir dir;
  RecordWriter out((dir / "fort.11").string(), "unit 11");
  out.put(0L).put(-1L).put(4096L).put(LONG_MAX).put(LONG_MIN).put(0.5).put(7L).end_record();
  out.close();
  EXPECT_EQ(contents(dir / "fort.11"), "0 -1 4096 9223372036854775807 -9223372036854775808 0.5 7\n");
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
