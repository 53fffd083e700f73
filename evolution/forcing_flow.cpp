#include "evolution/forcing_flow.hpp"

#include <cstdint>
#include <numbers>

#include "evolution/grid_math.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {

ForcingGrid::ForcingGrid(const Params& P, const Forcing& F)
    : constants(F), sin_squared(static_cast<std::size_t>(P.points())), sin_double(sin_squared.size()) {
  const double two_pi = std::numbers::pi * 2.0;
  const auto nx = static_cast<std::size_t>(P.points_x());
  const double points = static_cast<double>(nx);
  for (std::size_t j = 0; j < nx; ++j) {
    const double X = (two_pi * static_cast<double>(j + 1) / points - F.XSRC) / 2.0;
    const double sin_x = std::sin(X);
    sin_squared[j] = sin_x * sin_x;
    sin_double[j] = std::sin(2.0 * X);
  }
  // The source is a line along y: every row of a plane grid holds the same values.
  for (std::size_t j = nx; j < sin_squared.size(); ++j) {
    sin_squared[j] = sin_squared[j % nx];
    sin_double[j] = sin_double[j % nx];
  }
}

namespace evolution {

void stream_on_grid(const Params& P, const Forcing& F, FlowOnGrid flow) {
  const int n = P.points();
  for (int j = 0; j < n; ++j) {
    flow.PT[j] = 0.0;
    flow.U[j] = -F.USTRM;
    flow.V[j] = 0.0;
  }
}

namespace {

// The constants of one evaluation: the stage time's factors and the levels of source and image.
struct SourceConstants {
  double YSRC;
  double USTRM;
  double image_offset;          // the image row lies at z = -image_offset - YSRC
  double image_factor;          // e^(Y2 - Y1) = e^(image_offset/2 + YSRC)
  double inverse_image_factor;  // e^(Y1 - Y2)
  double rate;                  // QSRC OMEGA cos(OMEGA t)/2, the factor of dPhi/dt
  double amplitude;             // QSRC sin(OMEGA t)/4, the factor of both velocity components
};

// The flow at the N points of heights height[2j] + shift (every other double: the real parts of
// complex grid values). A function of its own so that the restrict pointers tell the compiler the
// outputs overlap nothing, which it needs to vectorise the loop. Returns nonzero if S1 S2 is not a
// normal number at some point.
TWOLAYER_VECTOR_CLONES std::uint64_t source_flow_points(int n, const SourceConstants c, const double* height,
                                                        double shift, const double* sin_sq, const double* sin_2x,
                                                        double* __restrict PT, double* __restrict U,
                                                        double* __restrict V) {
  std::uint64_t irregular = 0;
  for (int j = 0; j < n; ++j) {
    const double z = height[2 * j] + shift;
    const double Y1 = (z - c.YSRC) / 2.0;
    const double Y2 = (c.image_offset + z + c.YSRC) / 2.0;
    const double a1 = std::abs(Y1), a2 = std::abs(Y2);
    // One exponential per point: e^|Y1|, and e^Y2 = e^Y1 e^(Y2 - Y1) with the call's constant
    // e^(Y2 - Y1). A point midway between source and image (|Y2| = |Y1|) takes e^|Y1| itself, so
    // that its V is exactly zero.
    const double e1 = grid_math::exp_nonnegative(a1);
    const double inv1_e = 1.0 / e1;
    const double exp_y2 = (Y1 >= 0.0 ? e1 : inv1_e) * c.image_factor;
    const double inv_exp_y2 = (Y1 >= 0.0 ? inv1_e : e1) * c.inverse_image_factor;
    const bool midway = a2 == a1;
    const double e2 = midway ? e1 : (Y2 >= 0.0 ? exp_y2 : inv_exp_y2);
    const double inv2_e = midway ? inv1_e : (Y2 >= 0.0 ? inv_exp_y2 : exp_y2);
    const grid_math::Hyperbolic h1 = grid_math::sinh_cosh_from(a1, e1, inv1_e);
    const grid_math::Hyperbolic h2 = grid_math::sinh_cosh_from(a2, e2, inv2_e);
    const double sh1 = std::copysign(h1.sinh, Y1);
    const double sh2 = std::copysign(h2.sinh, Y2);
    const double S1 = sh1 * sh1 + sin_sq[j];
    const double S2 = sh2 * sh2 + sin_sq[j];
    // One logarithm and one division of the product where it is a normal number; the caller
    // redoes the other points.
    const double product = S1 * S2;
    const double inv_product = 1.0 / product;
    const double inv1 = S2 * inv_product;
    const double inv2 = S1 * inv_product;
    irregular |= grid_math::not_normal(product);
    PT[j] = c.rate * grid_math::log_normal(product);
    U[j] = -c.USTRM + c.amplitude * sin_2x[j] * (inv1 + inv2);
    V[j] = c.amplitude * ((2.0 * sh1 * h1.cosh) * inv1 + (2.0 * sh2 * h2.cosh) * inv2);
  }
  return irregular;
}

}  // namespace

// Phi = QSRC/2 sin(OMEGA t) [ln S1 + ln S2], with S = sinh^2 Y + sin^2 X, X = (x - XSRC)/2 and
// Y = (z - level)/2 for the source and for its image; its derivatives in closed form:
//   PT = QSRC OMEGA cos(OMEGA t)/2 ln(S1 S2),
//   U = -USTRM + QSRC sin(OMEGA t)/4 sin 2X (1/S1 + 1/S2),
//   V = QSRC sin(OMEGA t)/4 (sinh 2Y1 / S1 + sinh 2Y2 / S2).
// sinh and cosh are taken of |Y| and given the sign of Y afterwards, so that a point midway
// between source and image (Y2 = -Y1) gets V = 0 exactly.
void source_flow_on_grid(const Params& P, const Forcing& F, const ForcingGrid& G, double TIME, double mirror_depth,
                         std::span<const cplx> HEIGHT, double shift, FlowOnGrid flow) {
  const int n = P.points();
  const SourceConstants c{F.YSRC,
                          F.USTRM,
                          2.0 * mirror_depth,
                          std::exp(mirror_depth + F.YSRC),
                          std::exp(-(mirror_depth + F.YSRC)),
                          0.5 * F.QSRC * F.OMEGA * std::cos(F.OMEGA * TIME),
                          0.25 * F.QSRC * std::sin(F.OMEGA * TIME)};
  // std::complex<double> is layout-compatible with double[2].
  const double* height = reinterpret_cast<const double*>(HEIGHT.data());
  const double* sin_sq = G.sin_squared.data();
  const std::uint64_t irregular = source_flow_points(n, c, height, shift, sin_sq, G.sin_double.data(), flow.PT.data(),
                                                     flow.U.data(), flow.V.data());
  if (irregular == 0) return;

  // A boundary point on a source or image point (S = 0), or a product out of range: the two
  // logarithms apart, as the potential is written.
  for (int j = 0; j < n; ++j) {
    const double z = height[2 * j] + shift;
    const double s1 = std::sinh((z - c.YSRC) / 2.0);
    const double s2 = std::sinh((c.image_offset + z + c.YSRC) / 2.0);
    const double S1 = s1 * s1 + sin_sq[j];
    const double S2 = s2 * s2 + sin_sq[j];
    if (grid_math::not_normal(S1 * S2)) flow.PT[j] = c.rate * (std::log(S1) + std::log(S2));
  }
}

}  // namespace evolution
}  // namespace twolayer
