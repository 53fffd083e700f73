#include "run/stability_monitor.hpp"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "io/io_error.hpp"
#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {
namespace {

constexpr std::array<double, StabilityMonitor::kBands + 1> kBandEdges{0.0, 0.5, 0.7, 0.9, 1.0};
constexpr std::array<const char*, 4> kFieldNames{"ETA (the surface elevation)", "POTFS (the surface potential)",
                                                 "ZETA (the interface elevation)", "PSI (the interface potential)"};
// A short band has grown once its share of its field's power is a million times the least share
// it had since step 1 and no longer negligible (1e-10). Shares, not powers: a field that the
// forcing fills from rest grows in every band at once, an instability in its own band; and the
// source fills the short bands of the surface potential by a factor of about 1e4 in a run's first
// steps, where an instability grows from rounding (1e-18) to the whole field.
constexpr double kGrowth = 1e6;
constexpr double kNegligible = 1e-10;
constexpr double kEmptyShare = 1e-30;
// The highest order's share of the first order's contribution grown by this factor over its least:
// a stop with no short band grown is then laid to the expansion.
constexpr double kGrownShare = 2.0;
// A filter cut at or below 1.4 k_KH held the interface in every measured case (docs/nonlinear.md).
constexpr double kHeldCut = 1.4;

int band_of(double k, double kmax) {
  const double q = std::abs(k) / kmax;
  for (int b = 1; b < StabilityMonitor::kBands; ++b)
    if (q < kBandEdges[static_cast<std::size_t>(b)]) return b - 1;
  return StabilityMonitor::kBands - 1;
}

// "%.2g" of each order's contribution: "1: 8.1e-04, 2: 1.1e-04, ...".
std::string norms_text(const StabilityMonitor::OrderNorms& norms, int order) {
  std::string text;
  char item[48];
  for (int j = 1; j <= order; ++j) {
    std::snprintf(item, sizeof item, "%s%d: %.2g", j == 1 ? "" : ", ", j, norms[static_cast<std::size_t>(j)]);
    text += item;
  }
  return text;
}

// "NDIV >= n (DT below the limit)", or why none can be given: a suggestion must be one a deck can meet.
std::string ndiv_remedy(const Params& P, double limit) {
  const double needed = std::ceil(P.NDIV * P.DT / limit);
  if (!(needed <= std::numeric_limits<int>::max())) return "no NDIV a deck can hold brings DT below the limit";
  return "NDIV >= " + std::to_string(static_cast<long>(needed)) + " (DT below the limit)";
}

// What holds the interface against a Kelvin-Helmholtz band from k_KH: a filter cut of at most
// 1.4 k_KH when that is below the run's cut (or the run has no filter), and the tension that makes
// every wavenumber stable, T > b^2/(4 (1 - r)) with b = r dU^2/(1 + r), when above the run's. Only
// remedies that change something. Figures first, so that the monitor asks every step without
// allocating; the words only when it speaks. The rate filter damps at most a fifth of a wave's
// frequency, less than a strong band grows at (an interface packet of 0.03 on 4096 points grew
// through it with the cut 200, and completed with the per-step smooth filter at that cut): with it
// the remedy names the per-step filter as well.
struct InterfaceRemedy {
  double cut = 0.0, tension = 0.0;
  bool by_cut = false, by_tension = false, rate = false;
  bool any() const { return by_cut || by_tension; }
  std::string text() const {
    char by_filter[200], by_tension_text[120];
    if (rate)
      std::snprintf(by_filter, sizeof by_filter,
                    "a filter cut of at most 1.4 k_KH (--filter-cut %.0f; where the band still grows, the per-step "
                    "--filter smooth --filter-cut %.0f)",
                    cut, cut);
    else
      std::snprintf(by_filter, sizeof by_filter, "a filter cut of at most 1.4 k_KH (--filter-cut %.0f)", cut);
    std::snprintf(by_tension_text, sizeof by_tension_text,
                  "an --interfacial-tension above %.2g (stable at every wavenumber)", tension);
    if (by_cut && by_tension) return std::string(by_filter) + " or " + by_tension_text;
    return by_cut ? by_filter : by_tension_text;
  }
};

InterfaceRemedy interface_remedy(double k_kh, double jump, double r, double tension, const SpectralFilter& filter) {
  InterfaceRemedy remedy;
  remedy.rate = filter.damps();
  remedy.cut = std::floor(kHeldCut * k_kh);
  const bool filtered = filter.active() || filter.damps();
  remedy.by_cut = remedy.cut >= 1.0 && (!filtered || remedy.cut < filter.settings().cut);
  const double b = r * jump * jump / (1.0 + r);
  remedy.tension = b * b / (4.0 * (1.0 - r));
  remedy.by_tension = r > 0.0 && r < 1.0 && std::isfinite(remedy.tension) && remedy.tension > tension;
  return remedy;
}

}  // namespace

void warn_if_bottom_is_ignored(const TwoLayerModel& model, std::FILE* warnings) {
  if (model.params().order() != 1) return;
  bool flat = true;  // a constant offset (the mean, index 0) is a flat bottom too
  const std::span<const cplx> BOTTOM = model.bottom();
  for (std::size_t i = 1; i < BOTTOM.size(); ++i) flat = flat && BOTTOM[i] == cplx{};
  if (!flat)
    std::fputs("twolayer: warning: the bottom is not flat but the order is 1, where the expansion stops at the still "
               "levels and the bottom has no effect; run with --order 2 or more for it to act (docs/nonlinear.md)\n",
               warnings);
}

StabilityMonitor::StabilityMonitor(TwoLayerModel& model, const Stepper& stepper, double stream, std::FILE* warnings)
    : model_(model), stepper_(stepper), stream_(stream), warnings_(warnings),
      kmax_(model.spectral_filter().carried_kmax()) {}

StepLimit StabilityMonitor::limit_at(double u) const {
  const Params& P = model_.params();
  return stepper_.limit(StepFigures{P.points_x(),       P.order(), stream_, kmax_, u, largest_kept_wavenumber(P),
                                    model_.interfacial_tension(), P.RHOR});
}

StabilityMonitor::BandPowers StabilityMonitor::band_powers(const State& y) const {
  const Params& P = model_.params();
  BandPowers powers{};
  const auto fields = y.fields();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::vector<cplx>& X = *fields[f];
    for_each_kept(P, [&](int i) {
      powers[f][static_cast<std::size_t>(band_of(model_.wavenumbers().k[static_cast<std::size_t>(i)], kmax_))] += std::norm(X[static_cast<std::size_t>(i)]);
    });
  }
  return powers;
}

void StabilityMonitor::follow_growth(const BandPowers& now, int step) const {
  for (std::size_t f = 0; f < now.size(); ++f) {
    double total = 0.0;
    for (double p : now[f]) total += p;
    if (!(total > 0.0)) continue;
    for (std::size_t b = 1; b < kBands; ++b) {  // the short bands: band 0 holds the waves themselves
      const double share = now[f][b] / total + kEmptyShare;
      if (!started_ || share < least_share_[f][b]) least_share_[f][b] = share;
      if (grew_at_[f][b] == 0 && share > kGrowth * least_share_[f][b] && share > kNegligible) grew_at_[f][b] = step;
    }
  }
}

void StabilityMonitor::watch_flow(const StepView& step) const {
  const Params& P = model_.params();
  const BoundaryValues& values = model_.boundary_values();  // of the step's last stage
  speeds_ = flow_speeds(P, model_.wavenumbers(), step.end.POTFS, values.PUPI, values.PLOI, model_.workspace());
  bool calm = true;
  for (const auto& field : grew_at_)
    for (int at : field) calm = calm && at == 0;
  if (calm) calm_speeds_ = speeds_;

  const StepLimit limit = limit_at(speeds_.surface);
  const double DT = stepper_.step_length();  // the deck's, or the step the run adapted to
  if (!warned_time_step_ && !limit.holds(DT)) {
    warned_time_step_ = true;
    time_step_warned_at_ = step.clock.step;
    warned_limit_ = limit.dt;
    warned_speed_ = speeds_.surface;
    std::fprintf(warnings_,
                 "twolayer: warning: after time step %d (model time %.6g) the surface velocity u = %.4g puts DT above "
                 "the time-step limit of the carried waves, %s: short surface waves may grow; %s%s keeps them "
                 "(docs/nonlinear.md)\n",
                 step.clock.step, step.clock.time, speeds_.surface, limit.exceeded_by(DT).c_str(),
                 ndiv_remedy(P, limit.dt).c_str(),
                 // The rate filter carries the whole band: its cut does not change the limit.
                 model_.spectral_filter().damps() ? "" : " or a lower --filter-cut");
  }
}

void StabilityMonitor::warn_interface(const StepView& step) const {
  const Params& P = model_.params();
  const double k_kh = kelvin_helmholtz_wavenumber(P.RHOR, speeds_.jump, model_.interfacial_tension());
  // A growth the shear cannot explain (its band begins beyond the carried waves) is not laid to it,
  // nor is one that no change of the filter or the tension would hold; asked again each step, as
  // the shear changes with the waves.
  if (!(k_kh < kmax_)) return;
  const InterfaceRemedy remedy =
      interface_remedy(k_kh, speeds_.jump, P.RHOR, model_.interfacial_tension(), model_.spectral_filter());
  if (!remedy.any()) return;
  warned_interface_ = true;
  std::fprintf(warnings_,
               "twolayer: warning: after time step %d (model time %.6g) the short interface waves grow: the velocity "
               "jump dU = %.4g across the interface makes it Kelvin-Helmholtz unstable above k_KH = %.4g, inside the "
               "carried band (kmax = %.4g); %s keeps it (docs/nonlinear.md)\n",
               step.clock.step, step.clock.time, speeds_.jump, k_kh, kmax_, remedy.text().c_str());
}

StabilityMonitor::OrderNorms StabilityMonitor::order_norms() const {
  const ModalCoefficients& C = model_.coefficients();
  OrderNorms norms{};
  for (int j = 1; j <= model_.params().order(); ++j) {
    double sum = 0.0;
    for (const ModePair* pair : {&C.upper, &C.lower})
      for (const ColumnArray<cplx>* family : {&pair->A, &pair->B})
        for (const cplx& c : family->column(j)) sum += std::norm(c);
    norms[static_cast<std::size_t>(j)] = std::sqrt(sum);
  }
  return norms;
}

StabilityMonitor::OrderNorms StabilityMonitor::flow_norms() const {
  const ModalCoefficients& C = model_.coefficients();
  const Params& P = model_.params();
  const WavenumberTable& K = model_.wavenumbers();
  OrderNorms norms{};
  for (int j = 1; j <= P.order(); ++j) {
    const auto UA = C.upper.A.column(j), UB = C.upper.B.column(j);
    const auto LA = C.lower.A.column(j), LB = C.lower.B.column(j);
    double sum = 0.0;
    for_each_kept(P, [&](int i) {
      const auto e = static_cast<std::size_t>(i);
      const double k = K.k[e];
      sum += std::norm(k * (UA[e] * K.tanh_h1[e] + UB[e] / K.cosh_h1[e])) +
             std::norm(k * (LA[e] * K.tanh_h2[e] + LB[e] / K.cosh_h2[e]));
    });
    norms[static_cast<std::size_t>(j)] = std::sqrt(sum);
  }
  return norms;
}

void StabilityMonitor::follow_expansion(const StepView& step) const {
  if (diverged_at_ != 0) return;
  const int order = model_.params().order();
  const OrderNorms norms = order_norms();
  // Diverged: the highest order contributes as much as the first (a non-finite norm included).
  const double first = norms[1], last = norms[static_cast<std::size_t>(order)];
  if (!(first > 0.0)) return;
  if (last < first) {
    const double share = last / first;
    if (least_share_step_ == 0 || share < least_highest_share_) {
      least_highest_share_ = share;
      least_share_step_ = step.clock.step;
    }
    highest_share_ = share;
    highest_share_step_ = step.clock.step;
    return;
  }
  // The bottom's series can hold large coefficients of high orders (bases scaled by 1/cosh) while the
  // flow they carry falls from order to order, which is what the bottom's reach judges before the
  // run: the expansion has diverged only when its flow at the still levels says so too.
  const OrderNorms flow = flow_norms();
  if (flow[static_cast<std::size_t>(order)] < flow[1]) return;
  diverged_at_ = step.clock.step;
  diverged_ = norms;
  std::fprintf(warnings_,
               "twolayer: warning: after time step %d (model time %.6g) the expansion diverges: %s\n",
               step.clock.step, step.clock.time, divergence_text().c_str());
}

std::string StabilityMonitor::divergence_text() const {
  const int order = model_.params().order();
  int falling = 1;  // the orders whose contributions still fell from one to the next
  while (falling < order && diverged_[static_cast<std::size_t>(falling + 1)] < diverged_[static_cast<std::size_t>(falling)])
    ++falling;
  return "the contributions of successive orders to the layers' potentials (norms of their modal coefficients; " +
         norms_text(diverged_, order) + ") grow rather than fall, the highest as large as the first: the "
         "boundaries are displaced further than the Taylor series about the still levels reaches. Run at an order "
         "below " + std::to_string(order) + " (they fell up to order " + std::to_string(falling) +
         ") or with smaller elevations (the waves' amplitude, the bottom's topography); see docs/nonlinear.md";
}

void StabilityMonitor::check(const StepView& step) const {
  const BandPowers now = band_powers(step.end);
  bool finite = true;
  for (const auto& field : now)
    for (double p : field) finite = finite && std::isfinite(p);
  if (!finite) {
    try {
      FiniteStateCheck{}.check(step);
    } catch (const RunError& e) {
      throw RunError(std::string(e.what()) + "\n" + diagnosis(step));
    }
  }
  follow_growth(now, step.clock.step);
  started_ = true;
  if (model_.params().order() < 2) return;
  follow_expansion(step);
  // Past a diverged expansion the flow's figures are those of the divergence, not of the waves.
  if (diverged_at_ != 0) return;
  watch_flow(step);
  // The interface's instability is judged on its growth: the shear that makes it unstable is
  // local and moves with the waves, so k_KH alone does not say whether a run will hold.
  if (!warned_interface_)
    for (std::size_t f = 2; f < 4; ++f)
      for (std::size_t b = 2; b < kBands; ++b)
        if (grew_at_[f][b] != 0 && !warned_interface_) warn_interface(step);
}

std::string StabilityMonitor::diagnosis(const StepView& step) const {
  int first = 0;
  std::size_t field = 0, band = 0;
  for (std::size_t f = 0; f < grew_at_.size(); ++f)
    for (std::size_t b = 1; b < kBands; ++b)
      if (grew_at_[f][b] != 0 && (first == 0 || grew_at_[f][b] < first || (grew_at_[f][b] == first && b > band))) {
        first = grew_at_[f][b];
        field = f;
        band = b;
      }
  if (diverged_at_ != 0 && (first == 0 || diverged_at_ <= first) &&
      (time_step_warned_at_ == 0 || diverged_at_ < time_step_warned_at_))
    return "the expansion diverged from time step " + std::to_string(diverged_at_) + ": " + divergence_text();
  // The run was warned that DT had left the stepper's limit before anything else gave way: the time
  // step is the likely cause, whatever the expansion did after.
  if (time_step_warned_at_ != 0 && (first == 0 || time_step_warned_at_ <= first)) {
    const Params& P = model_.params();
    char text[700];
    std::snprintf(text, sizeof text,
                  "likely the time step: from time step %d the surface flow u = %.4g put DT = %.6g above the "
                  "stepper's limit %.6g for the carried waves (the warning above), and the state became non-finite "
                  "within step %d; %s, a lower --filter-cut or smaller waves; see docs/nonlinear.md",
                  time_step_warned_at_, warned_speed_, P.DT, warned_limit_, step.clock.step,
                  ndiv_remedy(P, warned_limit_).c_str());
    return text;
  }
  if (first == 0 && least_share_step_ != 0 && highest_share_ >= kGrownShare * least_highest_share_) {
    const int order = model_.params().order();
    char text[600];
    std::snprintf(text, sizeof text,
                  "no short wave grew before, but the expansion was diverging: the contribution of order %d to the "
                  "layers' potentials grew from %.2g of the first order's (time step %d) to %.2g (time step %d). Run "
                  "at another order (a lower one if above 1) or with smaller elevations (the waves' amplitude, the "
                  "bottom's topography); see docs/nonlinear.md",
                  order, least_highest_share_, least_share_step_, highest_share_, highest_share_step_);
    return text;
  }
  if (first == 0)
    return "no short wave grew before: the state became non-finite within step " + std::to_string(step.clock.step) +
           " (values of the deck or forcing beyond what the model carries?); see docs/nonlinear.md";

  const Params& P = model_.params();
  char text[700];
  const int length = std::snprintf(text, sizeof text, "%s grew first, at |k| from %.3g to %.3g of the carried kmax = %.6g, from time step %d; ",
                                   kFieldNames[field], kBandEdges[band], kBandEdges[band + 1], kmax_, first);
  std::string line(text, static_cast<std::size_t>(length));
  const double DT = stepper_.step_length();  // the deck's, or the last step the run adapted to
  if (field < 2 && limit_at(calm_speeds_.surface).holds(DT)) {
    // Within the stepper's limit the time step is not the cause: say so rather than ask for a DT
    // the run already has.
    const StepLimit limit = limit_at(calm_speeds_.surface);
    std::snprintf(text, sizeof text,
                  "not the time step: DT = %.6g is within the limit %.6g for the surface flow u = %.4g before the "
                  "growth; a lower filter cut, a lower order or smaller waves; see docs/nonlinear.md",
                  DT, limit.dt, calm_speeds_.surface);
  } else if (field < 2) {
    const StepLimit limit = limit_at(calm_speeds_.surface);
    std::snprintf(text, sizeof text,
                  "likely the time step: short surface waves Doppler-shifted by the stream (U = %.4g) and the surface "
                  "flow (u = %.4g) leave the stepper's stability region; DT = %.6g should be below %.6g "
                  "(%s) or the filter cut lower; see docs/nonlinear.md",
                  stream_, calm_speeds_.surface, DT, limit.dt, ndiv_remedy(P, limit.dt).c_str());
  } else {
    const double k_kh = kelvin_helmholtz_wavenumber(P.RHOR, calm_speeds_.jump, model_.interfacial_tension());
    const InterfaceRemedy remedy =
        interface_remedy(k_kh, calm_speeds_.jump, P.RHOR, model_.interfacial_tension(), model_.spectral_filter());
    if (k_kh < kmax_ && remedy.any())
      std::snprintf(text, sizeof text,
                    "likely the Kelvin-Helmholtz instability of the interface: the velocity jump dU = %.4g across it "
                    "makes it unstable above k_KH = %.4g, inside the carried band; %s keeps it; see "
                    "docs/nonlinear.md",
                    calm_speeds_.jump, k_kh, remedy.text().c_str());
    else
      std::snprintf(text, sizeof text,
                    "not the Kelvin-Helmholtz instability: the velocity jump dU = %.4g across the interface leaves "
                    "every carried wave stable (k_KH = %.4g, the carried kmax %.4g); a lower filter cut, a lower order "
                    "or smaller waves; see docs/nonlinear.md",
                    calm_speeds_.jump, k_kh, kmax_);
  }
  return line + text;
}

}  // namespace twolayer
