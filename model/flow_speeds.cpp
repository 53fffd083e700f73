#include "model/flow_speeds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {

namespace {

// The largest |grad f| on a plane grid of the real field whose coefficients are F: its two
// components as one pair of real fields.
double largest_gradient(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> F, std::span<cplx> A,
                        std::span<cplx> B, std::span<cplx> WORK, FourierTransform& T) {
  const cplx i_unit(0.0, 1.0);
  std::fill(A.begin(), A.end(), cplx{});
  std::fill(B.begin(), B.end(), cplx{});
  for_each_kept(P, [&](int i) {
    const auto u = static_cast<std::size_t>(i);
    A[u] = i_unit * WKTAB.kx[u] * F[u];
    B[u] = i_unit * WKTAB.ky[u] * F[u];
  });
  synthesise_pair(P, T, A, B, WORK);
  double largest = 0.0;
  for (const cplx& v : WORK) largest = std::max(largest, std::abs(v));
  return largest;
}

}  // namespace

FlowSpeeds flow_speeds(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> POTFS,
                       std::span<const cplx> PUPI, std::span<const cplx> PLOI, Workspace& ws) {
  ScratchFrame frame(ws);
  const std::span<cplx> A = frame.take(), B = frame.take(), WORK = frame.take();
  const bool interface = !PUPI.empty() && !PLOI.empty();
  if (P.plane()) {
    // The speeds are |grad phi| along the surface and |grad (phi_u - phi_l)| along the interface.
    FlowSpeeds speeds;
    speeds.surface = largest_gradient(P, WKTAB, POTFS, A, B, WORK, ws.fft);
    if (interface) {
      const std::span<cplx> jump = frame.take();
      for (std::size_t i = 0; i < jump.size(); ++i) jump[i] = PUPI[i] - PLOI[i];
      speeds.jump = largest_gradient(P, WKTAB, jump, A, B, WORK, ws.fft);
    }
    return speeds;
  }
  const cplx i_unit(0.0, 1.0);
  std::fill(A.begin(), A.end(), cplx{});
  std::fill(B.begin(), B.end(), cplx{});
  for_each_kept(P, [&](int i) {
    const cplx ik = i_unit * WKTAB.k[static_cast<std::size_t>(i)];
    A[i] = ik * POTFS[i];
    if (interface) B[i] = ik * (PUPI[i] - PLOI[i]);
  });
  synthesise_pair(P, ws.fft, A, B, WORK);
  FlowSpeeds speeds;
  for (const cplx& v : WORK) {
    speeds.surface = std::max(speeds.surface, std::abs(v.real()));
    speeds.jump = std::max(speeds.jump, std::abs(v.imag()));
  }
  return speeds;
}

double kelvin_helmholtz_wavenumber(double r, double jump, double tension) {
  const double stable = std::numeric_limits<double>::infinity();
  if (!(jump > 0.0) || !(r > 0.0) || r >= 1.0) return stable;
  if (tension <= 0.0) return (1.0 - r * r) / (r * jump * jump);
  // T k^2 - b k + (1 - r) = 0 with b = r dU^2/(1 + r): unstable between the roots.
  const double b = r * jump * jump / (1.0 + r);
  const double discriminant = b * b - 4.0 * tension * (1.0 - r);
  if (discriminant < 0.0) return stable;
  return 2.0 * (1.0 - r) / (b + std::sqrt(discriminant));  // the smaller root, without cancellation
}

}  // namespace twolayer
