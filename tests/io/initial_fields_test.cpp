// A plane's initial fields from a NetCDF file (--initial): files written here with the library's C
// interface, read as a run reads them. A file that reads is the run's state; one with a point that
// holds no value (masked by its _FillValue or missing_value, or never written), a period in y that
// is no length, layers that cross, or a writer that holds it open is refused with the reason.

#include "io/initial_fields.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

using testing::RunDir;

constexpr int kNX = 16, kNY = 16;
constexpr double kLY = 3.0;
constexpr const char* kFields[5] = {"eta", "phi", "zeta", "psi", "bottom"};

// The run's deck: 16 x 16 points over layers 1 and 2 deep.
DeckContents plane_deck() {
  DeckContents deck;
  deck.P = grid_params(3, 1, 1.0, 2.0, 0.9);
  deck.P.NY = kNY;
  deck.P.LY = kLY;
  return deck;
}

// Field f's value at point i of the file: small waves over a flat bottom.
double value(int f, std::size_t i) { return f == 4 ? 0.0 : 0.01 * (f + 1) * std::sin(0.1 * static_cast<double>(i)); }

// What a case does to the file before it is closed, given its id and the variables' ids; it may
// leave a variable unwritten (then it writes it itself).
using Change = std::function<void(int id, const int* vars, std::vector<std::vector<double>>& fields)>;

void check(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

void write_file(const std::string& path, const Change& change) {
  int id = -1, y = -1, x = -1;
  check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id));
  check(nc_def_dim(id, "y", kNY, &y));
  check(nc_def_dim(id, "x", kNX, &x));
  int vars[5];
  const int dims[2] = {y, x};
  for (int f = 0; f < 5; ++f) check(nc_def_var(id, kFields[f], NC_DOUBLE, 2, dims, &vars[f]));
  const double ly = kLY;
  check(nc_put_att_double(id, NC_GLOBAL, "length_y", NC_DOUBLE, 1, &ly));
  std::vector<std::vector<double>> fields(5, std::vector<double>(kNX * kNY));
  for (int f = 0; f < 5; ++f)
    for (std::size_t i = 0; i < fields[f].size(); ++i) fields[f][i] = value(f, i);
  if (change) change(id, vars, fields);
  check(nc_enddef(id));
  for (int f = 0; f < 5; ++f)
    if (!fields[f].empty()) check(nc_put_var_double(id, vars[f], fields[f].data()));
  check(nc_close(id));
}

struct Case {
  const char* what;
  Change change;
  std::string message;  // after "initial state PATH "; empty: the file reads
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class InitialFields : public ::testing::TestWithParam<Case> {
 protected:
  RunDir dir;
};

TEST_P(InitialFields, ReadOrRefused) {
  const Case& c = GetParam();
  const std::string path = (dir / "start.nc").string();
  write_file(path, c.change);
  DeckContents deck = plane_deck();
  try {
    read_initial_fields(path, deck);
    EXPECT_EQ(c.message, "") << "the file was read";
    ASSERT_EQ(deck.grid.eta.size(), static_cast<std::size_t>(kNX * kNY));
    for (std::size_t i = 0; i < deck.grid.eta.size(); ++i) {
      EXPECT_EQ(deck.grid.eta[i], value(0, i)) << i;
      EXPECT_EQ(deck.grid.zeta[i], value(2, i)) << i;
    }
  } catch (const RunError& e) {
    EXPECT_EQ(e.what(), "initial state " + path_text(path) + " " + c.message);
  }
}

// Point 35 of the plane: y index 2, x index 3.
constexpr std::size_t kPoint = 2 * kNX + 3;

INSTANTIATE_TEST_SUITE_P(
    InitialFieldsFile, InitialFields,
    ::testing::Values(
        Case{"a whole file", nullptr, ""},
        Case{"a point masked by its fill value",
             [](int id, const int* vars, std::vector<std::vector<double>>& fields) {
               const double fill = -999.0;
               check(nc_def_var_fill(id, vars[2], 0, &fill));
               fields[2][kPoint] = fill;
             },
             "variable zeta has no value at y index 2, x index 3: it holds -999 (its _FillValue), a point masked or "
             "left unwritten; every point needs a value"},
        Case{"a point of the missing value",
             [](int id, const int* vars, std::vector<std::vector<double>>& fields) {
               const double missing[2] = {-1e30, 1e30};
               check(nc_put_att_double(id, vars[0], "missing_value", NC_DOUBLE, 2, missing));
               fields[0][kPoint] = 1e30;
             },
             "variable eta has no value at y index 2, x index 3: it holds 1e+30 (its missing_value), a point masked or "
             "left unwritten; every point needs a value"},
        Case{"a point never written",
             [](int id, const int* vars, std::vector<std::vector<double>>& fields) {
               check(nc_enddef(id));
               const std::size_t start[2] = {0, 0}, count[2] = {2, kNX};  // the first two rows only
               check(nc_put_vara_double(id, vars[1], start, count, fields[1].data()));
               check(nc_redef(id));
               fields[1].clear();
             },
             "variable phi has no value at y index 2, x index 0: it holds 9.969209968386869e+36 (the library's "
             "default fill value, of a point never written), a point masked or left unwritten; every point needs a "
             "value"},
        Case{"a period in y that is not a number",
             [](int id, const int*, std::vector<std::vector<double>>&) {
               const double nan = std::numeric_limits<double>::quiet_NaN();
               check(nc_put_att_double(id, NC_GLOBAL, "length_y", NC_DOUBLE, 1, &nan));
             },
             "has the period in y (the global attribute length_y) nan: it must be a finite number above 0"},
        Case{"an interface above the surface",
             [](int, const int*, std::vector<std::vector<double>>& fields) { fields[2][kPoint] = 1.5; },
             "at y index 2, x index 3: the free surface z = eta = " + testing::shortest(value(0, kPoint)) +
                 " lies below the interface z = -HUPPER + zeta = 0.5; the layers must not cross: eta >= -HUPPER + "
                 "zeta >= -(HUPPER + HLOWER) + b at every point"},
        Case{"a bottom above the interface",
             [](int, const int*, std::vector<std::vector<double>>& fields) {
               for (double& b : fields[4]) b = 2.5;
             },
             "at y index 0, x index 0: the bottom z = -(HUPPER + HLOWER) + b = -0.5 lies above the interface z = "
             "-HUPPER + zeta = -1 (and at 255 more grid points); the layers must not cross: eta >= -HUPPER + zeta >= "
             "-(HUPPER + HLOWER) + b at every point"}),
    testing::NameFromWhat{});

// A file another process writes through the HDF5 library (a running run's NetCDF file) is held
// by its lock: refused with that reason, before the library would fail on it with "HDF error".
TEST(InitialFieldsHeld, ByAWriter) {
  RunDir dir;
  const std::string path = (dir / "start.nc").string();
  write_file(path, nullptr);
  int writer = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &writer), NC_NOERR);
  DeckContents deck = plane_deck();
  try {
    read_initial_fields(path, deck);
    ADD_FAILURE() << "a file held by a writer was read";
  } catch (const RunError& e) {
    EXPECT_EQ(e.what(), "initial state " + path_text(path) +
                            " is being written: another process has it open through the HDF5 library and holds its "
                            "lock (a running run of this program writing it, or another writer); read it when it is "
                            "done, or a copy of it");
  }
  nc_close(writer);
  read_initial_fields(path, deck);  // and read once the writer has closed it
  EXPECT_EQ(deck.grid.zeta[kPoint], value(2, kPoint));
}

}  // namespace
}  // namespace twolayer
