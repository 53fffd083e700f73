#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.hpp"
#include "tests/diagnostics/diagnostic_io.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using std::numbers::pi;
using testing::CapturedConsole;
using testing::trig;

constexpr const char* kAlarm = " LARGE ERROR ";

// A surface state given by its modes, and one CHCK call on it.
struct Surface {
  std::vector<testing::Mode> elevation, potential, velocity;
};

struct Check {
  std::vector<std::string> console;
  std::string record;  // the unit-12 line
};

Check run_chck(const Params& p, const Surface& s, int istep, double time, EnergyReference& ref) {
  const auto celev = testing::spectrum(p, s.elevation);
  const auto cpot = testing::spectrum(p, s.potential);
  const auto cwvel = testing::spectrum(p, s.velocity);
  Workspace ws(p);
  const std::string path = testing::temp_path("fort.12");
  CapturedConsole console;
  {
    RecordWriter unit12(path, "energy record fort.12");
    CHCK(p, istep, time, celev, cpot, cwvel, ref, unit12, console.file(), ws);
    unit12.close();
  }
  const auto lines = testing::file_lines(path);
  EXPECT_EQ(lines.size(), 1u);
  return {console.lines(), lines.empty() ? std::string() : lines[0]};
}

// The four E15.8 fields of a unit-12 line.
std::vector<std::string> fields_of(const std::string& record) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 15 <= record.size(); at += 15) out.push_back(record.substr(at, 15));
  return out;
}

// The shape of an E15.8 field: a blank or a minus, "0.", eight digits, E, the exponent's sign and
// two digits.
bool is_e15_8(const std::string& f) {
  const auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = from; k < from + count; ++k)
      if (f[k] < '0' || f[k] > '9') return false;
    return true;
  };
  return f.size() == 15 && (f[0] == ' ' || f[0] == '-') && f.compare(1, 2, "0.") == 0 && digits(3, 8) &&
         f[11] == 'E' && (f[12] == '+' || f[12] == '-') && digits(13, 2);
}

struct EnergyCase {
  const char* name;
  Surface s;
  double amass, aflux, etot;
};

// Mass 2 pi <eta>, flux 2 pi <w>, EPOT = pi <eta^2>, EKIN = pi <phi w>, for fields of one mode:
//   eta = m + a cos kx gives EPOT = pi (m^2 + a^2/2); phi = b sin kx, w = w0 + c sin kx gives EKIN = pi b c / 2.
TEST(Chck, MassFluxAndEnergyOfClosedFormSurfaces) {
  const testing::SmallGrid g(4, 1, 1.0, 1.0, 0.9);
  const std::vector<EnergyCase> cases{
      {"eta = a cos x", {trig(0.0, 1, 0.3, 0.0), {}, {}}, 0.0, 0.0, pi * 0.3 * 0.3 / 2},
      {"flat surface: EPOT = 0, EKIN alone", {{}, trig(0.0, 1, 1.0, 0.0), trig(0.0, 1, 1.0, 0.0)}, 0.0, 0.0, pi / 2},
      {"all three",
       {trig(0.25, 2, 0.3, 0.0), trig(0.0, 3, 0.0, 0.7), trig(-0.1, 3, 0.0, 0.4)},
       2 * pi * 0.25, -2 * pi * 0.1, pi * (0.0625 + 0.045 + 0.14)},
  };
  for (const auto& c : cases) {
    EnergyReference ref;
    const Check out = run_chck(g.p, c.s, 1, 0.5, ref);
    // ISTEP = 1 stores ETOT at full precision; rounding of a few 32-point transforms.
    EXPECT_NEAR(ref.EREF, c.etot, 1e-14) << c.name;
    EXPECT_TRUE(out.console.empty()) << c.name;

    ASSERT_EQ(out.record.size(), 60u) << c.name;
    const auto f = fields_of(out.record);
    for (const auto& field : f) EXPECT_TRUE(is_e15_8(field)) << c.name << ": '" << field << "'";
    EXPECT_EQ(f[0], " 0.50000000E+00") << c.name;
    // Eight significant digits: a relative error of at most 5e-8.
    const std::vector<double> expected{0.5, c.amass, c.aflux, c.etot};
    for (int q = 1; q < 4; ++q)
      EXPECT_NEAR(std::stod(f[q]), expected[q], 5e-8 * std::abs(expected[q])) << c.name << " field " << q + 1;
    if (c.amass == 0.0) {
      EXPECT_EQ(f[1], " 0.00000000E+00") << c.name;
    }
  }
}

// At step 1 the reference is the energy itself: no drift, so the alarm needs 0 >= 0.1 EREF, which
// holds for a zero or negative energy only. A NaN energy compares false and writes nothing.
TEST(Chck, FirstStepAlarmsOnlyForZeroOrNegativeEnergy) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    Surface s;
    bool alarm;
  } cases[] = {
      {"positive", {trig(0.0, 1, 0.2, 0.0), {}, {}}, false},
      {"zero", {{}, {}, {}}, true},
      {"negative", {{}, trig(0.0, 2, 1.0, 0.0), trig(0.0, 2, -1.0, 0.0)}, true},
      {"not a number", {{{0, cplx(nan, 0.0)}}, {}, {}}, false},
  };
  for (const auto& c : cases) {
    EnergyReference ref;
    const Check out = run_chck(g.p, c.s, 1, 1.0, ref);
    EXPECT_EQ(out.console, c.alarm ? std::vector<std::string>{kAlarm} : std::vector<std::string>{}) << c.name;
  }
}

// A flat surface with constant potential p and vertical velocity 1 has ETOT = pi p: its transforms
// are exact, so one rounding of the product pi p separates ETOT from its closed form. Returns a
// state whose energy is exactly `target`.
Surface surface_with_energy(double target) {
  double p = target / pi;
  for (int tries = 0; tries < 8 && pi * p != target; ++tries) p = std::nextafter(p, pi * p < target ? 1e300 : -1e300);
  EXPECT_EQ(pi * p, target) << "no potential gives the energy " << target;
  return {{}, {{0, cplx(p, 0.0)}}, {{0, cplx(1.0, 0.0)}}};
}

// With EREF = 2^27 the single-precision tenth is 13421773 exactly (0.1f = 13421773 / 2^27). A
// drift of exactly that much raises the alarm; a drift of one tenth of EREF in double precision
// (13421772.8) and one unit less stay below it.
TEST(Chck, DriftAlarmAtTheSinglePrecisionTenth) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  const double eref = 134217728.0;  // 2^27
  const struct {
    const char* name;
    double etot;
    bool alarm;
  } cases[] = {
      {"0.10000000149011612 EREF above", eref + 13421773.0, true},
      {"0.1 EREF above", eref + 0.1 * eref, false},
      {"one unit below the threshold", eref + 13421772.0, false},
      {"twice the threshold", eref + 2 * 13421773.0, true},
  };
  for (const auto& c : cases) {
    const Surface s = surface_with_energy(c.etot);
    EnergyReference calibration;
    run_chck(g.p, s, 1, 0.0, calibration);
    ASSERT_EQ(calibration.EREF, c.etot) << c.name;

    EnergyReference ref{eref};
    const Check out = run_chck(g.p, s, 2, 1.0, ref);
    EXPECT_EQ(ref.EREF, eref) << c.name << ": only step 1 sets the reference";
    EXPECT_EQ(out.console, c.alarm ? std::vector<std::string>{kAlarm} : std::vector<std::string>{}) << c.name;
  }
}

// Each call appends one record to the same unit.
TEST(Chck, AppendsOneRecordPerCall) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  const auto celev = testing::spectrum(g.p, trig(0.0, 1, 0.1, 0.0));
  const std::vector<cplx> zero(celev.size());
  Workspace ws(g.p);
  const std::string path = testing::temp_path("fort.12");
  EnergyReference ref;
  CapturedConsole console;
  {
    RecordWriter unit12(path, "energy record fort.12");
    for (int step = 1; step <= 3; ++step)
      CHCK(g.p, step, 0.25 * step, celev, zero, zero, ref, unit12, console.file(), ws);
    unit12.close();
  }
  const auto lines = testing::file_lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 15), " 0.25000000E+00");
  EXPECT_EQ(lines[2].substr(0, 15), " 0.75000000E+00");
  EXPECT_EQ(lines[1].substr(15), lines[2].substr(15));
  EXPECT_TRUE(console.lines().empty());
}

}  // namespace
}  // namespace twolayer
