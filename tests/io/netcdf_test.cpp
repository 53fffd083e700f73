// The NetCDF results of a run (--netcdf): the same numbers as the text records, the layout and
// attributes that readers rely on, a path that cannot be created, and the steps that a run cut
// short keeps.

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "io/netcdf_output.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::deck_text;
using testing::RunDir;
using testing::slurp;

std::vector<std::string> lines_of(const fs::path& path) { return testing::lines_of(slurp(path)); }

const std::string& kExe = testing::twolayer_executable();

// The numbers of a text record; a complex value (re,im) gives re and im.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string item; in >> item;) {
    double re = 0, im = 0;
    if (std::sscanf(item.c_str(), "(%lf,%lf)", &re, &im) == 2) {
      v.push_back(re);
      v.push_back(im);
    } else {
      v.push_back(std::strtod(item.c_str(), nullptr));
    }
  }
  return v;
}


// A NetCDF file opened for reading; every failed call fails the test.
class NcFile {
 public:
  explicit NcFile(const fs::path& path) {
    const int status = nc_open(path.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) {
      ADD_FAILURE() << "cannot open " << path << ": " << nc_strerror(status);
      id_ = -1;
    }
  }
  ~NcFile() {
    if (id_ >= 0) nc_close(id_);
  }
  bool ok() const { return id_ >= 0; }
  int id() const { return id_; }

  std::size_t dim(const char* name) const {
    int dim = -1;
    std::size_t length = 0;
    EXPECT_EQ(nc_inq_dimid(id_, name, &dim), NC_NOERR) << name;
    EXPECT_EQ(nc_inq_dimlen(id_, dim, &length), NC_NOERR) << name;
    return length;
  }
  int var(const char* name) const {
    int v = -1;
    EXPECT_EQ(nc_inq_varid(id_, name, &v), NC_NOERR) << name;
    return v;
  }
  // The whole variable, whatever its shape.
  template <class T>
  std::vector<T> values(const char* name) const {
    const int v = var(name);
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    EXPECT_EQ(nc_inq_var(id_, v, nullptr, nullptr, &ndims, dims, nullptr), NC_NOERR);
    std::size_t count = 1;
    for (int d = 0; d < ndims; ++d) {
      std::size_t length = 0;
      nc_inq_dimlen(id_, dims[d], &length);
      count *= length;
    }
    std::vector<T> out(count);
    if constexpr (std::is_same_v<T, int>)
      EXPECT_EQ(nc_get_var_int(id_, v, out.data()), NC_NOERR) << name;
    else
      EXPECT_EQ(nc_get_var_double(id_, v, out.data()), NC_NOERR) << name;
    return out;
  }
  std::string text(int v, const char* name) const {
    std::size_t length = 0;
    if (nc_inq_attlen(id_, v, name, &length) != NC_NOERR) return "(missing)";
    std::string s(length, '\0');
    EXPECT_EQ(nc_get_att_text(id_, v, name, s.data()), NC_NOERR) << name;
    return s;
  }
  double number(const char* name) const {
    double value = std::nan("");
    EXPECT_EQ(nc_get_att_double(id_, NC_GLOBAL, name, &value), NC_NOERR) << name;
    return value;
  }

 private:
  int id_ = -1;
};

class NetcdfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
};

// A three-step run on 32 points with every forcing constant changed and the window off: the text
// records are byte for byte those of the same run without --netcdf, and the NetCDF file holds
// their numbers to the last bit, with its dimensions, coordinates, attributes and compression.
TEST_F(NetcdfRun, HoldsTheTextRecords) {
  DeckHeader h;
  h.m = 4;
  h.nstep = 3;
  const std::string deck = deck_text(h, [](double x) {
    return std::array<double, 5>{0.01 * std::cos(x), 0.004 * std::sin(2 * x), 0.005 * std::cos(2 * x), 0.0,
                                 0.02 * std::cos(3 * x)};
  });
  const std::string options =
      "--points 32 --window off --stream 0.02 --omega 3 --source-strength 1e-4 --source-x 2 --source-z -0.3";
  RunDir plain, with;
  std::ofstream(plain / "fort.10") << deck;
  std::ofstream(with / "fort.10") << deck;
  ASSERT_EQ(plain.run(options).status, 0);
  const auto ok = with.run(options + " --netcdf run.nc");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(slurp(with / "fort.11"), slurp(plain / "fort.11"));
  EXPECT_EQ(slurp(with / "fort.16"), slurp(plain / "fort.16"));

  const auto spectra = lines_of(with / "fort.11");
  const auto grids = lines_of(with / "fort.16");
  ASSERT_EQ(spectra.size(), 4u);
  ASSERT_EQ(grids.size(), 3u);

  const NcFile nc(with / "run.nc");
  ASSERT_TRUE(nc.ok());
  int format = 0;
  EXPECT_EQ(nc_inq_format(nc.id(), &format), NC_NOERR);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  EXPECT_EQ(nc.dim("x"), 32u);
  EXPECT_EQ(nc.dim("wavenumber"), 32u);
  EXPECT_EQ(nc.dim("time"), 3u);
  EXPECT_EQ(nc.dim("time_coefficients"), 3u);
  int unlimited = 0;
  EXPECT_EQ(nc_inq_unlimdims(nc.id(), &unlimited, nullptr), NC_NOERR);
  EXPECT_EQ(unlimited, 2);

  // Grid record s and coefficient record s, number for number.
  const auto eta = nc.values<double>("eta"), zeta = nc.values<double>("zeta");
  const auto re = nc.values<double>("eta_hat_re"), im = nc.values<double>("eta_hat_im");
  ASSERT_EQ(eta.size(), 3u * 32);
  ASSERT_EQ(re.size(), 3u * 32);
  for (std::size_t s = 0; s < 3; ++s) {
    const auto grid = numbers_of(grids[s]);
    const auto spectrum = numbers_of(spectra[s + 1]);
    ASSERT_EQ(grid.size(), 64u);
    ASSERT_EQ(spectrum.size(), 64u);
    for (std::size_t i = 0; i < 32; ++i) {
      EXPECT_EQ(eta[32 * s + i], grid[2 * i]) << "step " << s + 1 << ", point " << i;
      EXPECT_EQ(zeta[32 * s + i], grid[2 * i + 1]) << "step " << s + 1 << ", point " << i;
      EXPECT_EQ(re[32 * s + i], spectrum[2 * i]) << "step " << s + 1 << ", index " << i;
      EXPECT_EQ(im[32 * s + i], spectrum[2 * i + 1]) << "step " << s + 1 << ", index " << i;
    }
  }
  // The interface moved and the surface carries more than rounding: the comparison is not of zeros.
  EXPECT_GT(std::abs(zeta[40]), 1e-3);
  EXPECT_GT(std::abs(re[1]), 1e-3);

  // Coordinates: grid positions, the signed wavenumbers in index order, times s DT and (s-1) DT.
  const auto x = nc.values<double>("x");
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], std::numbers::pi * i / 16, 1e-15) << i;
  std::vector<int> k;
  for (int i = 0; i <= 8; ++i) k.push_back(i);
  k.resize(24, 0);
  for (int i = -8; i <= -1; ++i) k.push_back(i);
  EXPECT_EQ(nc.values<int>("wavenumber"), k);
  const auto time = nc.values<double>("time"), time_coefficients = nc.values<double>("time_coefficients");
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_NEAR(time[s], 0.04 * static_cast<double>(s + 1), 1e-16) << s;
    EXPECT_NEAR(time_coefficients[s], 0.04 * static_cast<double>(s), 1e-16) << s;
  }

  // Attributes: conventions and provenance, every run parameter as the run had it.
  EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions").rfind("CF-", 0), 0u);
  for (const char* name : {"title", "history", "source"})
    EXPECT_GT(nc.text(NC_GLOBAL, name).size(), 10u) << name;
  EXPECT_EQ(nc.text(NC_GLOBAL, "window"), "off");
  const std::vector<std::pair<const char*, double>> parameters = {
      {"m", 4},         {"N", 32},         {"NDIV", 10},    {"NSTEP", 3},    {"order", 1},
      {"DT", 0.04},     {"TREF", 0.4},     {"HUPPER", 1},   {"HLOWER", 2},   {"RHOR", 0.9},
      {"USTRM", 0.02},  {"OMEGA", 3},      {"QSRC", 1e-4},  {"XSRC", 2},     {"YSRC", -0.3}};
  for (const auto& [name, value] : parameters) EXPECT_EQ(nc.number(name), value) << name;
  for (const char* name : {"time", "x", "time_coefficients", "wavenumber", "eta", "zeta", "eta_hat_re", "eta_hat_im"}) {
    EXPECT_NE(nc.text(nc.var(name), "units"), "(missing)") << name;
    EXPECT_NE(nc.text(nc.var(name), "long_name"), "(missing)") << name;
  }
  EXPECT_EQ(nc.text(nc.var("x"), "axis"), "X");
  EXPECT_EQ(nc.text(nc.var("time"), "axis"), "T");
  EXPECT_NE(nc.text(nc.var("time"), "long_name").find("gravity = 1"), std::string::npos);

  // Every record variable: one step per chunk, deflated at level 4 behind the shuffle filter.
  for (const char* name : {"eta", "zeta", "eta_hat_re", "eta_hat_im"}) {
    int storage = -1, shuffle = 0, deflate = 0, level = 0;
    std::size_t chunk[2] = {0, 0};
    EXPECT_EQ(nc_inq_var_chunking(nc.id(), nc.var(name), &storage, chunk), NC_NOERR);
    EXPECT_EQ(storage, NC_CHUNKED) << name;
    EXPECT_EQ(chunk[0], 1u) << name;
    EXPECT_EQ(chunk[1], 32u) << name;
    EXPECT_EQ(nc_inq_var_deflate(nc.id(), nc.var(name), &shuffle, &deflate, &level), NC_NOERR);
    EXPECT_EQ(shuffle, 1) << name;
    EXPECT_EQ(deflate, 1) << name;
    EXPECT_EQ(level, 4) << name;
  }
}

// A NetCDF path that cannot be created stops the run before its first step, with the path and
// the system's reason, and leaves no result file.
TEST_F(NetcdfRun, UncreatablePathStopsTheRun) {
  struct Case {
    const char* path;
    const char* reason;
  };
  for (const Case& c : {Case{"missing/run.nc", "No such file or directory"}, Case{"folder", "Is a directory"}}) {
    RunDir dir;
    DeckHeader h;
    h.m = 3;
    h.nstep = 2;
    std::ofstream(dir / "fort.10") << deck_text(h, testing::two_waves);
    fs::create_directory(dir / "folder");
    const auto o = dir.run(std::string("--points 16 --netcdf ") + c.path);
    EXPECT_EQ(o.status, 1) << c.path;
    EXPECT_EQ(o.err, std::string("cannot create NetCDF file ") + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(o.out, "") << c.path;
    EXPECT_FALSE(fs::exists(dir / "fort.11")) << c.path;
    EXPECT_FALSE(fs::exists(dir / "fort.16")) << c.path;
  }
}

// Like the text units, a run of no steps creates its NetCDF file afresh, with no step: an earlier
// run's file does not survive beside the deck that was run.
TEST_F(NetcdfRun, NoStepsReplacesTheFile) {
  RunDir dir;
  DeckHeader h;
  h.m = 3;
  h.nstep = 0;
  std::ofstream(dir / "fort.10") << deck_text(h, testing::two_waves);
  std::ofstream(dir / "run.nc") << "an earlier run's file\n";
  const auto o = dir.run("--points 16 --netcdf run.nc");
  EXPECT_EQ(o.status, 0) << o.err;
  int id = -1, time = -1;
  std::size_t steps = 99;
  ASSERT_EQ(nc_open((dir / "run.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
  EXPECT_EQ(nc_inq_dimid(id, "time", &time), NC_NOERR);
  EXPECT_EQ(nc_inq_dimlen(id, time, &steps), NC_NOERR);
  EXPECT_EQ(steps, 0u);
  nc_close(id);
}

// A writer killed without closing its file (no destructor, no exit handler) leaves a file that
// opens and holds every step whose grid record was written: each step is synced to disk.
TEST(NetcdfWriter, StepsSurviveAWriterThatNeverCloses) {
  RunDir dir;
  Params P = grid_params(3, 1, 1.0, 2.0, 0.9);
  P.NDIV = 10;
  P.NSTEP = 5;
  P.DT = 0.04;
  RunSettings settings;
  settings.points = 16;
  settings.netcdf = (dir / "cut.nc").string();
  auto spectrum = [](int step) {
    std::vector<cplx> a(16);
    for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(i)] = cplx(step + 0.25 * i, -0.5 * i);
    return a;
  };
  auto grid = [](int step, double sign) {
    std::vector<cplx> a(16);
    for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(i)] = cplx(sign * (step * 100 + i), 7.0);
    return a;
  };

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      const auto writer = open_netcdf_writer(P, settings, 0.4);
      for (int step = 1; step <= 2; ++step) {
        writer->write_coefficients(step, spectrum(step));
        writer->write_grid(step, grid(step, 1.0), grid(step, -1.0));
      }
      writer->write_coefficients(3, spectrum(3));  // step 3 begun, never completed
      ::_exit(0);  // as if killed: the writer is never destroyed, the file never closed
    } catch (...) {
      ::_exit(1);
    }
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);

  const NcFile nc(dir / "cut.nc");
  ASSERT_TRUE(nc.ok());
  ASSERT_EQ(nc.dim("time"), 2u);
  ASSERT_GE(nc.dim("time_coefficients"), 2u);
  const auto eta = nc.values<double>("eta"), zeta = nc.values<double>("zeta");
  const auto re = nc.values<double>("eta_hat_re"), im = nc.values<double>("eta_hat_im");
  for (int step = 1; step <= 2; ++step) {
    for (int i = 0; i < 16; ++i) {
      const std::size_t at = static_cast<std::size_t>(16 * (step - 1) + i);
      EXPECT_EQ(eta[at], step * 100 + i);
      EXPECT_EQ(zeta[at], -(step * 100 + i));
      EXPECT_EQ(re[at], step + 0.25 * i);
      EXPECT_EQ(im[at], -0.5 * i);
    }
  }
}

}  // namespace
}  // namespace twolayer
