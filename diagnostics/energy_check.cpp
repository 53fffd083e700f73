#include <algorithm>
#include <cmath>

#include "diagnostics/diagnostics.hpp"
#include "io/fixed_format.hpp"
#include "spectral/fast.hpp"

namespace twolayer {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// The alarm threshold is 0.1 in single precision, 0.10000000149011612 as a double.
constexpr double kDriftAlarm = static_cast<double>(0.1f);

// pi times the mean of the product of two real fields on the grid (their coefficients in a and
// b; b may alias a for a square): half the integral of the product over one period. a and b are
// overwritten.
double half_integral_of_product(const Params& P, FourierTransform& T, std::span<cplx> a, std::span<cplx> b) {
  const auto n = static_cast<std::size_t>(P.points());
  FAST(T, a, 1.0);
  if (b.data() != a.data()) FAST(T, b, 1.0);
  for (std::size_t j = 0; j < n; ++j) a[j] = cplx(a[j].real() * b[j].real(), 0.0);
  FAST(T, a, -1.0);
  return kPi * a[0].real();
}

}  // namespace

void CHCK(const Params& P, int ISTEP, double TIME, std::span<const cplx> CELEV, std::span<const cplx> CPOT,
          std::span<const cplx> CWVEL, EnergyReference& ref, RecordWriter& unit12, std::FILE* console, Workspace& ws) {
  const auto n = static_cast<std::size_t>(P.points());
  ScratchFrame frame(ws);
  const std::span<cplx> CWRK1 = frame.take(), CWRK2 = frame.take();
  const double AMASS = kTwoPi * CELEV[0].real();
  const double AFLUX = kTwoPi * CWVEL[0].real();

  std::copy_n(CELEV.begin(), n, CWRK1.begin());
  const double EPOT = half_integral_of_product(P, ws.fft, CWRK1, CWRK1);
  std::copy_n(CPOT.begin(), n, CWRK1.begin());
  std::copy_n(CWVEL.begin(), n, CWRK2.begin());
  const double EKIN = half_integral_of_product(P, ws.fft, CWRK1, CWRK2);
  const double ETOT = EPOT + EKIN;

  if (ISTEP == 1) ref.EREF = ETOT;
  // An ordered comparison: a NaN on either side raises no alarm.
  if (console != nullptr && std::abs(ref.EREF - ETOT) >= kDriftAlarm * ref.EREF) std::fputs(" LARGE ERROR \n", console);

  char line[60];
  char* out = line;
  for (double v : {TIME, AMASS, AFLUX, ETOT}) out = write_field(out, v, edit_E(15, 8));
  unit12.put_text(std::string_view(line, sizeof line));
  unit12.end_record();
}

}  // namespace twolayer
