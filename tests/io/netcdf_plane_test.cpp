// The NetCDF results of a plane grid: fields (time, y, x) synthesised over the plane, the y
// coordinate and its attributes, and no coefficient axis, written as a run writes them (the record
// thread handing the state to NetcdfRecords).

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "io/io_error.hpp"
#include "io/netcdf_output.hpp"
#include "run/record_thread.hpp"
#include "run/writers.hpp"
#include "tests/io/nc_file.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::NcFile;
using testing::RunDir;

constexpr int kNX = 32, kNY = 16;
constexpr double kLY = 3.0;

// A wave a cos(kx x + 2 pi m y / LY + shift) across the plane, as a spectrum added into X: its
// two coefficients a/2 exp(+-i shift) at (kx, m) and (-kx, -m).
void add_wave(std::vector<cplx>& X, double a, int kx, int m, double shift) {
  const auto at = [](int k, int l) { return static_cast<std::size_t>(((l + kNY) % kNY) * kNX + (k + kNX) % kNX); };
  X[at(kx, m)] += 0.5 * a * std::polar(1.0, shift);
  X[at(-kx, -m)] += 0.5 * a * std::polar(1.0, -shift);
}

double wave(double a, int kx, int m, double shift, double x, double y) {
  return a * std::cos(kx * x + 2.0 * std::numbers::pi * m * y / kLY + shift);
}

TEST(NetcdfPlane, FieldsAcrossThePlaneWithTheirCoordinates) {
  RunDir dir;
  Params P = grid_params(4, 1, 1.0, 2.0, 0.9);
  P.NY = kNY;
  P.LY = kLY;
  P.NDIV = 10;
  P.NSTEP = 1;
  P.DT = 0.04;
  ASSERT_EQ(P.points_x(), kNX);
  RunSettings settings;
  settings.points = kNX;
  settings.netcdf = (dir / "plane.nc").string();

  // The initial surface a plane wave oblique to x, the interface one running the other way across;
  // the step's end has the surface doubled.
  const double a = 0.01, b = 0.004;
  const auto n = static_cast<std::size_t>(P.points());
  State initial(n), end(n);
  add_wave(initial.ETA, a, 3, 2, 0.0);
  add_wave(initial.ZETA, b, 1, -1, -0.5 * std::numbers::pi);
  end = initial;
  for (cplx& c : end.ETA) c *= 2.0;
  std::vector<double> bottom(n);
  for (std::size_t i = 0; i < n; ++i) bottom[i] = 0.001 * static_cast<double>(i);

  std::vector<std::unique_ptr<StepWriter>> writers;
  writers.push_back(std::make_unique<NetcdfRecords>(P, settings, 0.4, initial, 0.0, bottom));
  RecordedFields fields;
  fields.start_ETA = fields.end_elevations = true;
  RecordThread records(P.points(), fields, std::move(writers));
  records.open();
  const Clock clock{1, 0.04};
  records.write(StepView{clock, initial, end, 0.0, nullptr});
  records.close();

  const NcFile nc(dir / "plane.nc");
  ASSERT_TRUE(nc.ok());
  EXPECT_EQ(nc.dim("time"), 2u);
  EXPECT_EQ(nc.dim("y"), static_cast<std::size_t>(kNY));
  EXPECT_EQ(nc.dim("x"), static_cast<std::size_t>(kNX));
  // One row's spectrum has no place in a plane's file.
  int absent = -1;
  for (const char* name : {"wavenumber", "time_coefficients"})
    EXPECT_EQ(nc_inq_dimid(nc.id(), name, &absent), NC_EBADDIM) << name;
  EXPECT_EQ(nc_inq_varid(nc.id(), "eta_hat_re", &absent), NC_ENOTVAR);

  int ndims = 0;
  int dims[NC_MAX_VAR_DIMS];
  char name[NC_MAX_NAME + 1];
  ASSERT_EQ(nc_inq_var(nc.id(), nc.var("eta"), nullptr, nullptr, &ndims, dims, nullptr), NC_NOERR);
  ASSERT_EQ(ndims, 3);
  const char* const order[] = {"time", "y", "x"};
  for (int d = 0; d < 3; ++d) {
    ASSERT_EQ(nc_inq_dimname(nc.id(), dims[d], name), NC_NOERR);
    EXPECT_STREQ(name, order[d]);
  }
  std::size_t chunk[3] = {};
  int storage = -1;
  ASSERT_EQ(nc_inq_var_chunking(nc.id(), nc.var("eta"), &storage, chunk), NC_NOERR);
  EXPECT_EQ(chunk[1], static_cast<std::size_t>(kNY));  // a chunk holds whole planes
  EXPECT_EQ(chunk[2], static_cast<std::size_t>(kNX));

  const auto y = nc.values<double>("y"), x = nc.values<double>("x");
  ASSERT_EQ(y.size(), static_cast<std::size_t>(kNY));
  ASSERT_EQ(x.size(), static_cast<std::size_t>(kNX));
  for (std::size_t r = 0; r < y.size(); ++r) EXPECT_NEAR(y[r], kLY * static_cast<double>(r) / kNY, 1e-15) << r;
  EXPECT_EQ(nc.text(nc.var("y"), "long_name"), "horizontal position across");
  EXPECT_EQ(nc.text(nc.var("y"), "units"), "1");
  EXPECT_EQ(nc.text(nc.var("y"), "axis"), "Y");
  int points_y = 0, big_n = 0;
  EXPECT_EQ(nc_get_att_int(nc.id(), NC_GLOBAL, "points_y", &points_y), NC_NOERR);
  EXPECT_EQ(nc_get_att_int(nc.id(), NC_GLOBAL, "N", &big_n), NC_NOERR);
  EXPECT_EQ(points_y, kNY);
  EXPECT_EQ(big_n, kNX);
  EXPECT_EQ(nc.number("length_y"), kLY);
  EXPECT_EQ(nc.text(NC_GLOBAL, "netcdf_fields"), "eta,zeta");

  // The fields at every point of the plane: the waves to the rounding of a 512-point transform
  // (a few units of 1e-16 of the amplitude; 1e-13 of it leaves room and still sees a wrong sign
  // or a row out of place, which moves values by the amplitude itself).
  const auto eta = nc.values<double>("eta"), zeta = nc.values<double>("zeta"), beta = nc.values<double>("beta");
  ASSERT_EQ(eta.size(), 2 * n);
  ASSERT_EQ(zeta.size(), 2 * n);
  ASSERT_EQ(beta, bottom);
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t r = 0; r < y.size(); ++r)
      for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t at = t * n + r * kNX + i;
        const double amplitude = t == 0 ? a : 2 * a;
        EXPECT_NEAR(eta[at], wave(amplitude, 3, 2, 0.0, x[i], y[r]), 1e-13 * amplitude) << t << " " << r << " " << i;
        EXPECT_NEAR(zeta[at], wave(b, 1, -1, -0.5 * std::numbers::pi, x[i], y[r]), 1e-13 * b)
            << t << " " << r << " " << i;
      }
}

// The interface spectrum is one row's coefficients too: asked for on a plane, the file is refused
// before it is made.
TEST(NetcdfPlane, NoInterfaceSpectrum) {
  RunDir dir;
  Params P = grid_params(4, 1, 1.0, 2.0, 0.9);
  P.NY = kNY;
  RunSettings settings;
  settings.netcdf = (dir / "plane.nc").string();
  settings.netcdf_options.interface_spectrum = true;
  try {
    open_netcdf_writer(P, settings, 0.4);
    ADD_FAILURE() << "a plane's file with the interface spectrum was made";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("plane.nc: a plane grid's file holds no coefficients"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "plane.nc"));
}

}  // namespace
}  // namespace twolayer
