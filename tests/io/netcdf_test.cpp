// The NetCDF results of a run (--netcdf): the same numbers as the text records, the layout and
// attributes that readers rely on, a path that cannot be created, and the steps that a run cut
// short keeps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "io/netcdf_output.hpp"
#include "tests/io/nc_file.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::NcFile;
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


class NetcdfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
};

// The index of wavenumber k in the index order of unit 11 (32 points).
std::size_t index_of(int k) { return static_cast<std::size_t>(k >= 0 ? k : 32 + k); }

// The deck of the runs below: 32 points, 3 steps of DT = 0.04, every field and the bottom set.
std::array<double, 5> deck_values(double x) {
  return {0.01 * std::cos(x), 0.004 * std::sin(2 * x), 0.005 * std::cos(2 * x), 0.0, 0.02 * std::cos(3 * x)};
}
std::string three_step_deck() {
  DeckHeader h;
  h.m = 4;
  h.nstep = 3;
  return deck_text(h, deck_values);
}
const std::string kForcing =
    "--points 32 --window off --stream 0.02 --omega 3 --source-strength 1e-4 --source-x 2 --source-z -0.3";

// A three-step run on 32 points with every forcing constant changed and the window off: the text
// records are byte for byte those of the same run without --netcdf, and the NetCDF file holds
// their numbers to the last bit (with the initial state first on the grid axis and the
// wavenumbers in increasing order), with its dimensions, coordinates, attributes and chunks.
TEST_F(NetcdfRun, HoldsTheTextRecords) {
  RunDir plain, with;
  std::ofstream(plain / "fort.10") << three_step_deck();
  std::ofstream(with / "fort.10") << three_step_deck();
  const auto without = plain.run(kForcing);
  ASSERT_EQ(without.status, 0);
  const auto ok = with.run(kForcing + " --netcdf run.nc");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, without.err);  // nothing but the run's own warnings (here: a bottom at order 1)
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
  EXPECT_EQ(nc.dim("wavenumber"), 17u);
  EXPECT_EQ(nc.dim("time"), 4u);
  EXPECT_EQ(nc.dim("time_coefficients"), 3u);
  int unlimited = 0;
  EXPECT_EQ(nc_inq_unlimdims(nc.id(), &unlimited, nullptr), NC_NOERR);
  EXPECT_EQ(unlimited, 2);

  // Grid record s is time record s + 1 (record 0 is the initial state); coefficient record s,
  // number for number, in increasing wavenumber; the truncated band of unit 11 holds zeros.
  const auto eta = nc.values<double>("eta"), zeta = nc.values<double>("zeta");
  const auto re = nc.values<double>("eta_hat_re"), im = nc.values<double>("eta_hat_im");
  ASSERT_EQ(eta.size(), 4u * 32);
  ASSERT_EQ(re.size(), 3u * 17);
  for (std::size_t s = 0; s < 3; ++s) {
    const auto grid = numbers_of(grids[s]);
    const auto spectrum = numbers_of(spectra[s + 1]);
    ASSERT_EQ(grid.size(), 64u);
    ASSERT_EQ(spectrum.size(), 64u);
    for (std::size_t i = 0; i < 32; ++i) {
      EXPECT_EQ(eta[32 * (s + 1) + i], grid[2 * i]) << "step " << s + 1 << ", point " << i;
      EXPECT_EQ(zeta[32 * (s + 1) + i], grid[2 * i + 1]) << "step " << s + 1 << ", point " << i;
    }
    for (int k = -8; k <= 8; ++k) {
      const std::size_t at = 17 * s + static_cast<std::size_t>(k + 8);
      EXPECT_EQ(re[at], spectrum[2 * index_of(k)]) << "step " << s + 1 << ", k = " << k;
      EXPECT_EQ(im[at], spectrum[2 * index_of(k) + 1]) << "step " << s + 1 << ", k = " << k;
    }
    for (std::size_t i = 9; i < 24; ++i) EXPECT_EQ(spectrum[2 * i], 0.0) << "step " << s + 1 << ", index " << i;
  }
  // The interface moved and the surface carries more than rounding: the comparison is not of zeros.
  EXPECT_GT(std::abs(zeta[72]), 1e-3);
  EXPECT_GT(std::abs(re[9]), 1e-3);

  // The initial state and the bottom: the deck's values (the bottom as read, the fields through
  // the transform and back).
  const auto beta = nc.values<double>("beta");
  ASSERT_EQ(beta.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    const auto deck = deck_values(2.0 * std::numbers::pi * i / 32);
    const std::size_t at = static_cast<std::size_t>(i);
    EXPECT_EQ(beta[at], deck[4]) << i;
    EXPECT_NEAR(eta[at], deck[0], 1e-17) << i;
    EXPECT_NEAR(zeta[at], deck[2], 1e-17) << i;
  }

  // Coordinates: grid positions, the wavenumbers -8 .. 8, times 0, s DT and (s-1) DT.
  const auto x = nc.values<double>("x");
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], std::numbers::pi * i / 16, 1e-15) << i;
  std::vector<int> k;
  for (int i = -8; i <= 8; ++i) k.push_back(i);
  EXPECT_EQ(nc.values<int>("wavenumber"), k);
  const auto time = nc.values<double>("time"), time_coefficients = nc.values<double>("time_coefficients");
  for (std::size_t s = 0; s < 4; ++s) EXPECT_NEAR(time[s], 0.04 * static_cast<double>(s), 1e-16) << s;
  for (std::size_t s = 0; s < 3; ++s) EXPECT_NEAR(time_coefficients[s], 0.04 * static_cast<double>(s), 1e-16) << s;

  // Attributes: conventions and provenance, every run parameter and option as the run had it.
  EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions").rfind("CF-", 0), 0u);
  for (const char* name : {"title", "history", "source"})
    EXPECT_GT(nc.text(NC_GLOBAL, name).size(), 10u) << name;
  const std::vector<std::pair<const char*, std::string>> options = {
      {"window", "off"}, {"text", "on"}, {"energy", "off"}, {"netcdf_fields", "eta,zeta,eta_hat"}};
  for (const auto& [name, value] : options) EXPECT_EQ(nc.text(NC_GLOBAL, name), value) << name;
  const std::vector<std::pair<const char*, double>> parameters = {
      {"m", 4},         {"N", 32},         {"NDIV", 10},    {"NSTEP", 3},      {"order", 1},
      {"DT", 0.04},     {"TREF", 0.4},     {"HUPPER", 1},   {"HLOWER", 2},     {"RHOR", 0.9},
      {"USTRM", 0.02},  {"OMEGA", 3},      {"QSRC", 1e-4},  {"XSRC", 2},       {"YSRC", -0.3},
      {"steps", -1},    {"output_every", 1}, {"output_interval", 0}, {"netcdf_sync", 64}, {"netcdf_deflate", 0}};
  for (const auto& [name, value] : parameters) EXPECT_EQ(nc.number(name), value) << name;
  // Short long_names (no paragraphs) and units on every variable.
  for (const char* name :
       {"time", "x", "time_coefficients", "wavenumber", "beta", "eta", "zeta", "eta_hat_re", "eta_hat_im"}) {
    EXPECT_NE(nc.text(nc.var(name), "units"), "(missing)") << name;
    const std::string long_name = nc.text(nc.var(name), "long_name");
    EXPECT_NE(long_name, "(missing)") << name;
    EXPECT_LE(long_name.size(), 60u) << name;
  }
  EXPECT_EQ(nc.text(nc.var("x"), "axis"), "X");
  EXPECT_EQ(nc.text(nc.var("time"), "axis"), "T");
  EXPECT_EQ(nc.text(nc.var("time"), "long_name"), "model time at the end of the step");
  EXPECT_EQ(nc.text(nc.var("time_coefficients"), "long_name"), "model time at the start of the step");

  // Every record variable: several steps per chunk, no compression by default.
  for (const char* name : {"eta", "zeta", "eta_hat_re", "eta_hat_im"}) {
    int storage = -1, shuffle = 0, deflate = 0, level = 0;
    std::size_t chunk[2] = {0, 0};
    EXPECT_EQ(nc_inq_var_chunking(nc.id(), nc.var(name), &storage, chunk), NC_NOERR);
    EXPECT_EQ(storage, NC_CHUNKED) << name;
    EXPECT_EQ(chunk[0], 64u) << name;
    EXPECT_EQ(chunk[1], name[3] == '_' ? 17u : 32u) << name;
    EXPECT_EQ(nc_inq_var_deflate(nc.id(), nc.var(name), &shuffle, &deflate, &level), NC_NOERR);
    EXPECT_EQ(deflate, 0) << name;
  }
  for (const char* name : {"phi", "psi", "zeta_hat_re", "zeta_hat_im"}) {
    int v = -1;
    EXPECT_EQ(nc_inq_varid(nc.id(), name, &v), NC_ENOTVAR) << name;
  }
}

// The fields on request (--netcdf-fields) and compression: phi and psi on the grid axis, the
// coefficients of zeta on the coefficient axis, each agreeing with the run's other numbers; the
// records deflated behind the shuffle filter; a schedule and sync interval recorded as options.
TEST_F(NetcdfRun, FieldsOnRequestAndCompression) {
  RunDir dir;
  std::ofstream(dir / "fort.10") << three_step_deck();
  const auto ok = dir.run(kForcing +
                          " --netcdf run.nc --netcdf-fields potentials,interface_spectrum --netcdf-deflate 3 "
                          "--netcdf-sync 2 --steps 4 --output-every 2 --text off");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"fort.10", "run.nc", "twolayer-run.json"}));

  const NcFile nc(dir / "run.nc");
  ASSERT_TRUE(nc.ok());
  EXPECT_EQ(nc.dim("time"), 3u);  // the initial state and steps 2 and 4
  EXPECT_EQ(nc.dim("time_coefficients"), 2u);
  const auto time = nc.values<double>("time"), time_coefficients = nc.values<double>("time_coefficients");
  EXPECT_NEAR(time[1], 0.08, 1e-16);
  EXPECT_NEAR(time[2], 0.16, 1e-16);
  EXPECT_NEAR(time_coefficients[0], 0.04, 1e-16);
  EXPECT_NEAR(time_coefficients[1], 0.12, 1e-16);

  // The initial potentials are the deck's.
  const auto phi = nc.values<double>("phi"), psi = nc.values<double>("psi");
  ASSERT_EQ(phi.size(), 3u * 32);
  for (int i = 0; i < 32; ++i) {
    const auto deck = deck_values(2.0 * std::numbers::pi * i / 32);
    EXPECT_NEAR(phi[static_cast<std::size_t>(i)], deck[1], 1e-17) << i;
    EXPECT_NEAR(psi[static_cast<std::size_t>(i)], deck[3], 1e-17) << i;
  }
  EXPECT_GT(std::abs(phi[32 + 3] - phi[3]), 1e-6);  // and they move
  // The interface coefficients at the start of step 2 sum, in increasing wavenumber, to the
  // interface at the end of step 1 (the window is off: the conditioning keeps zeta).
  const auto zeta_re = nc.values<double>("zeta_hat_re"), zeta_im = nc.values<double>("zeta_hat_im");
  ASSERT_EQ(zeta_re.size(), 2u * 17);
  RunDir text;
  std::ofstream(text / "fort.10") << three_step_deck();
  ASSERT_EQ(text.run(kForcing + " --steps 1").status, 0);
  const auto grid = numbers_of(lines_of(text / "fort.16")[0]);
  for (int i = 0; i < 32; ++i) {
    std::complex<double> sum = 0.0;
    for (int k = -8; k <= 8; ++k)
      sum += std::complex<double>(zeta_re[static_cast<std::size_t>(k + 8)], zeta_im[static_cast<std::size_t>(k + 8)]) *
             std::exp(std::complex<double>(0.0, k * std::numbers::pi * i / 16));
    EXPECT_NEAR(sum.real(), grid[2 * static_cast<std::size_t>(i) + 1], 1e-15) << i;
    EXPECT_NEAR(sum.imag(), 0.0, 1e-15) << i;
  }

  EXPECT_EQ(nc.text(NC_GLOBAL, "netcdf_fields"), "eta,zeta,eta_hat,phi,psi,zeta_hat");
  EXPECT_EQ(nc.text(NC_GLOBAL, "text"), "off");
  for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{
           {"NSTEP", 4}, {"steps", 4}, {"output_every", 2}, {"netcdf_sync", 2}, {"netcdf_deflate", 3}})
    EXPECT_EQ(nc.number(name), value) << name;
  for (const char* name : {"eta", "zeta", "phi", "psi", "eta_hat_re", "eta_hat_im", "zeta_hat_re", "zeta_hat_im"}) {
    int shuffle = 0, deflate = 0, level = 0;
    EXPECT_EQ(nc_inq_var_deflate(nc.id(), nc.var(name), &shuffle, &deflate, &level), NC_NOERR);
    EXPECT_EQ(shuffle, 1) << name;
    EXPECT_EQ(deflate, 1) << name;
    EXPECT_EQ(level, 3) << name;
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

// Like the text units, a run of no steps creates its NetCDF file afresh, holding the initial state
// alone: an earlier run's file does not survive beside the deck that was run.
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
  EXPECT_EQ(steps, 1u);  // the initial state alone, at time 0
  nc_close(id);
}

// The number in the message after "model time ", or NaN.
double model_time_in(const std::string& message) {
  const std::size_t at = message.find("model time ");
  return at == std::string::npos ? std::nan("") : std::strtod(message.c_str() + at + 11, nullptr);
}

// A 32-point run of 600 steps, synced every 16 records.
std::string long_deck() {
  DeckHeader h;
  h.m = 4;
  h.nstep = 600;
  return deck_text(h, testing::two_waves);
}
const std::string kLongRun = "--points 32 --text off --netcdf-sync 16";

// Mounts a tmpfs of `size` on `folder` for its lifetime; mounted() is false where that is not
// allowed (not root, no mount namespace).
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directory(folder);
    mounted_ = ::geteuid() == 0 &&
               std::system(("mount -t tmpfs -o size=" + size + " tmpfs " + folder.string() + " 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_ && std::system(("umount " + folder_.string()).c_str()) != 0) ADD_FAILURE() << "cannot unmount " << folder_;
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// A NetCDF file that meets a full disk or a file-size limit: status 1 and a message naming the
// reason and the model time of the last record kept; the file opens, and holds every record up
// to that time, equal to those of the run that had room, with no time without its data and no
// fill value. (The crash at exit of a half-closed HDF5 file would show as status 139.)
TEST_F(NetcdfRun, FullDiskOrFileSizeLimitKeepsTheSyncedRecords) {
  RunDir roomy;
  std::ofstream(roomy / "fort.10") << long_deck();
  ASSERT_EQ(roomy.run(kLongRun + " --netcdf run.nc").status, 0);
  const NcFile whole(roomy / "run.nc");
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(whole.dim("time"), 601u);
  const auto whole_eta = whole.values<double>("eta"), whole_time = whole.values<double>("time");
  const auto whole_re = whole.values<double>("eta_hat_re");

  struct Case {
    const char* name;
    std::string disk_size;  // a tmpfs for the file, or none
    std::string prefix;     // the shell's limits (sh counts ulimit -f in blocks of 512 bytes)
    std::string reason;
  };
  for (const Case& c : {Case{"file-size limit", "", "ulimit -f 800;", "File too large"},
                        Case{"full disk", "400k", "", "No space left on device"}}) {
    RunDir dir;
    std::ofstream(dir / "fort.10") << long_deck();
    std::string path = "run.nc";
    std::unique_ptr<SmallDisk> disk;
    if (!c.disk_size.empty()) {
      disk = std::make_unique<SmallDisk>(dir / "disk", c.disk_size);
      if (!disk->mounted()) {
        std::printf("[  SKIPPED ] %s: mounting a tmpfs needs root\n", c.name);
        continue;
      }
      path = "disk/run.nc";
    }
    const auto o = dir.run(kLongRun + " --netcdf " + path, c.prefix);
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    const std::string start = "NetCDF file " + path + ": cannot make room for the records after model time ";
    EXPECT_EQ(o.err.rfind(start, 0), 0u) << c.name << ": " << o.err;
    EXPECT_EQ(o.err.substr(o.err.rfind(": ") + 2), c.reason + "\n") << c.name;

    const NcFile nc(dir / path);
    ASSERT_TRUE(nc.ok()) << c.name;
    const std::size_t records = nc.dim("time");
    EXPECT_GT(records, 16u) << c.name;  // a sync after the first came through
    EXPECT_LT(records, 601u) << c.name;
    EXPECT_EQ(nc.dim("time_coefficients"), records - 1) << c.name;
    const auto time = nc.values<double>("time"), eta = nc.values<double>("eta"), re = nc.values<double>("eta_hat_re");
    ASSERT_EQ(time.size(), records);
    EXPECT_EQ(time.back(), model_time_in(o.err)) << c.name;
    EXPECT_TRUE(std::equal(time.begin(), time.end(), whole_time.begin())) << c.name;
    EXPECT_TRUE(std::equal(eta.begin(), eta.end(), whole_eta.begin())) << c.name;
    EXPECT_TRUE(std::equal(re.begin(), re.end(), whole_re.begin())) << c.name;
  }
}

// A disk or a file-size limit with too little room for a new file: the run stops before step 1
// with the real reason and leaves no file that cannot be opened; one with room for the
// definitions but not for the chunks of the initial record leaves them whole and says how much
// room it asked for; one with room for the initial record but not for the next records writes it.
TEST_F(NetcdfRun, TooLittleRoomToBegin) {
  struct Case {
    const char* name;
    std::string disk_size;  // a tmpfs for the file, or none
    std::string prefix;     // the shell's limits (sh counts ulimit -f in blocks of 512 bytes)
    std::string message;    // after "run.nc" or "disk/run.nc"
    int records;            // of the file left, which opens; -1: no file is left
  };
  const std::string begin = " (a NetCDF file needs 65 KiB to begin)\n";
  for (const Case& c :
       {Case{"a 4 kB disk", "4k", "", ": No space left on device" + begin, -1},
        Case{"a 32 kB disk", "32k", "", ": No space left on device" + begin, -1},
        Case{"a limit of 28 kB", "", "ulimit -f 56;", ": File too large" + begin, -1},
        Case{"a limit of 100 kB", "", "ulimit -f 200;",
             ": cannot make room for the initial record (129 KiB): File too large\n", 0},
        Case{"a limit of 200 kB", "", "ulimit -f 400;",
             ": cannot make room for the records after model time 0 (179 KiB): File too large\n", 1}}) {
    RunDir dir;
    std::ofstream(dir / "fort.10") << long_deck();
    std::string path = "run.nc";
    std::unique_ptr<SmallDisk> disk;
    if (!c.disk_size.empty()) {
      disk = std::make_unique<SmallDisk>(dir / "disk", c.disk_size);
      if (!disk->mounted()) {
        std::printf("[  SKIPPED ] %s: mounting a tmpfs needs root\n", c.name);
        continue;
      }
      path = "disk/run.nc";
    }
    const auto o = dir.run("--points 32 --text off --netcdf " + path, c.prefix);
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, (c.records >= 0 ? "NetCDF file " : "cannot create NetCDF file ") + path + c.message) << c.name;
    EXPECT_EQ(o.out, "") << c.name;  // before step 1
    EXPECT_EQ(fs::exists(dir / path), c.records >= 0) << c.name;
    if (c.records >= 0) {
      const NcFile nc(dir / path);
      ASSERT_TRUE(nc.ok()) << c.name;
      EXPECT_EQ(nc.dim("time"), static_cast<std::size_t>(c.records)) << c.name;
    }
  }
}

// A file another process reads or writes through the HDF5 library (which holds a flock on it) is
// named as such, and its holder keeps it whole.
TEST_F(NetcdfRun, FileHeldByAnotherProcess) {
  RunDir dir;
  std::ofstream(dir / "fort.10") << long_deck();
  std::ofstream(dir / "run.nc") << "read by another process\n";
  const int fd = ::open((dir / "run.nc").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);  // as HDF5 holds a file it reads
  const auto o = dir.run("--points 32 --netcdf run.nc");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "cannot create NetCDF file run.nc: another process has it open through the HDF5 library and holds its "
            "lock (a reader such as xarray, netCDF4 or ncview, or another writer); close it there or write another "
            "file\n");
  EXPECT_EQ(slurp(dir / "run.nc"), "read by another process\n");
  EXPECT_FALSE(fs::exists(dir / "fort.11"));
  ::close(fd);
}

// One model time everywhere: a run stopped by SIGTERM after some thousand steps (where the
// clock's sum of half steps and step * DT part in the last digits) names in its message the model
// time that the NetCDF file gives its last record.
TEST_F(NetcdfRun, InterruptedRunAndFileAgreeOnTheModelTime) {
  RunDir dir;
  DeckHeader h;
  h.m = 4;
  h.nstep = 1000000;
  std::ofstream(dir / "fort.10") << deck_text(h, testing::two_waves);
  // The shell starts the run, waits for its step 3000 (a minute at most) and sends SIGTERM; the run's messages and
  // status come back on the shell's standard output.
  const auto o = dir.run(
      "--points 32 --text off --netcdf run.nc > out.txt 2> err.txt & run=$!; "
      "n=0; while ! grep -q 'TIME STEP 3000$' out.txt && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; kill -TERM $run; wait $run; "
      "status=$?; { cat err.txt; echo \"status $status\"; }");
  const std::string head = "interrupted by SIGTERM after time step ";
  ASSERT_EQ(o.out.rfind(head, 0), 0u) << o.out;
  EXPECT_NE(o.out.find("\nstatus 143\n"), std::string::npos) << o.out;
  const NcFile nc(dir / "run.nc");
  ASSERT_TRUE(nc.ok());
  const auto time = nc.values<double>("time");
  ASSERT_GT(time.size(), 3000u);
  EXPECT_EQ(time.back(), model_time_in(o.out)) << o.out;
  EXPECT_EQ(nc.dim("time_coefficients"), time.size() - 1);
}

// A writer killed without closing its file (no destructor, no exit handler) leaves a file that
// opens and holds every record written before its last sync.
TEST(NetcdfWriter, SyncedRecordsSurviveAWriterThatNeverCloses) {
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
      const std::vector<double> bottom(16, 0.5);
      writer->write_bottom(bottom);
      for (int step = 1; step <= 2; ++step) {
        writer->write_coefficients(0.04 * (step - 1), spectrum(step), {});
        const auto eta = grid(step, 1.0), zeta = grid(step, -1.0);
        writer->write_grid(0.04 * step, {eta, zeta, {}, {}});
      }
      writer->sync();
      writer->write_coefficients(0.08, spectrum(3), {});  // step 3 begun, never synced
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
  const auto time = nc.values<double>("time");
  EXPECT_EQ(nc.values<double>("beta"), std::vector<double>(16, 0.5));
  for (int step = 1; step <= 2; ++step) {
    EXPECT_EQ(time[static_cast<std::size_t>(step - 1)], 0.04 * step);
    for (int i = 0; i < 16; ++i) {
      const std::size_t at = static_cast<std::size_t>(16 * (step - 1) + i);
      EXPECT_EQ(eta[at], step * 100 + i);
      EXPECT_EQ(zeta[at], -(step * 100 + i));
    }
    // Wavenumbers -4 .. 4: the index of k is k, or 16 + k below 0.
    for (int k = -4; k <= 4; ++k) {
      const std::size_t at = static_cast<std::size_t>(9 * (step - 1) + k + 4);
      const int index = k >= 0 ? k : 16 + k;
      EXPECT_EQ(re[at], step + 0.25 * index);
      EXPECT_EQ(im[at], -0.5 * index);
    }
  }
}

}  // namespace
}  // namespace twolayer
