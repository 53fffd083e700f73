#include "model/sponge.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "model/grid_term.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {

double sponge_profile(double d, double width) {
  const double u = d / width;
  if (u >= 1.0) return 0.0;
  const double v = 1.0 - u;
  return v * v * v * (1.0 + 3.0 * u + 6.0 * u * u);
}

Sponge::Sponge(const Params& P, SpongeSettings settings) : settings_(settings) {
  if (!settings.on) return;
  const int n = P.points_x();
  const double two_pi = 2.0 * std::numbers::pi;
  sigma_.resize(static_cast<std::size_t>(P.points()));
  for (int j = 0; j < n; ++j) {
    const double x = two_pi * static_cast<double>(j) / static_cast<double>(n);
    sigma_[static_cast<std::size_t>(j)] = settings.rate * sponge_profile(std::min(x, two_pi - x), settings.width);
  }
  // Rows of a plane grid: the layers in x on every row, and with `across` the layers in y.
  for (int r = 1; r < P.points_y(); ++r) {
    const double y = two_pi * static_cast<double>(r) / static_cast<double>(P.points_y());  // as a phase
    const double across = settings.across ? settings.rate * sponge_profile(std::min(y, two_pi - y), settings.width) : 0.0;
    for (int j = 0; j < n; ++j) {
      sigma_[static_cast<std::size_t>(r * n + j)] = std::max(sigma_[static_cast<std::size_t>(j)], across);
    }
  }
  if (settings.across) {
    for (int j = 0; j < n; ++j) sigma_[static_cast<std::size_t>(j)] = settings.rate;  // y = 0: the layer's peak
  }
}

void Sponge::add_rate(const Params& P, Workspace& ws, const State& y, State& rates, State* term) const {
  ScratchFrame frame(ws);
  const std::span<cplx> WORK = frame.take();
  const int n = P.points();
  // Elevations together, potentials together: pairs of like size share a transform.
  const struct {
    const std::vector<cplx>& a;
    const std::vector<cplx>& b;
    std::vector<cplx>& rate_a;
    std::vector<cplx>& rate_b;
    std::vector<cplx>* term_a;
    std::vector<cplx>* term_b;
  } pairs[] = {{y.ETA, y.ZETA, rates.ETA, rates.ZETA, term ? &term->ETA : nullptr, term ? &term->ZETA : nullptr},
               {y.POTFS, y.PSI, rates.POTFS, rates.PSI, term ? &term->POTFS : nullptr, term ? &term->PSI : nullptr}};
  for (const auto& p : pairs) {
    synthesise_pair(P, ws.fft, p.a, p.b, WORK);
    // A potential is defined up to a constant: the sponge damps the potentials' departures from
    // their means, so that it does not depend on the mean a stage state carries.
    const bool potentials = &p.a == &y.POTFS;
    const cplx mean = potentials ? cplx(p.a[0].real(), p.b[0].real()) : cplx{};
    for (int j = 0; j < n; ++j)
      WORK[static_cast<std::size_t>(j)] = (WORK[static_cast<std::size_t>(j)] - mean) * -sigma_[static_cast<std::size_t>(j)];
    add_grid_term(P, ws.fft, WORK, p.rate_a, p.rate_b, p.term_a, p.term_b);
  }
}

double longest_energetic_wavelength(const Params& P, std::span<const double> eta, std::span<const double> zeta) {
  const Params row = grid_params(P.grid_exponent(), 1, P.HUPPER, P.HLOWER, P.RHOR);
  const auto nx = static_cast<std::size_t>(row.points());
  Workspace ws(row, 1);
  std::vector<cplx> X(nx);
  std::vector<double> energy(static_cast<std::size_t>(row.kmax()) + 1);  // by |kx|
  const double r = P.RHOR;
  for (int y = 0; y < P.points_y(); ++y)
    for (const auto& [field, weight_of_field] : {std::pair{eta, r}, std::pair{zeta, 1.0 - r}}) {
      analyse_field(row, ws.fft, field.subspan(static_cast<std::size_t>(y) * nx, nx), X);
      const double weight = weight_of_field;  // a lambda captures a variable, not a structured binding
      for_each_kept(row, [&](int i) {
        const int k = std::abs(wavenumber(row, i));
        energy[static_cast<std::size_t>(k)] += weight * std::norm(X[static_cast<std::size_t>(i)]);
      });
    }
  double total = 0.0;
  for (std::size_t k = 1; k < energy.size(); ++k) total += energy[k];
  if (!(total > 0.0)) return 0.0;
  double below = 0.0;
  for (std::size_t k = 1; k < energy.size(); ++k) {
    below += energy[k];
    if (below > 0.01 * total) return 2.0 * std::numbers::pi / static_cast<double>(k);
  }
  return 0.0;
}

double sponge_width_for(double wavelength) { return std::max(1.0, kSpongeWavelengths * wavelength); }

}  // namespace twolayer
