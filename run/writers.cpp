#include "run/writers.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "io/result_records.hpp"

namespace twolayer {
namespace {

bool all_finite(std::span<const cplx> a) {
  for (const cplx& c : a)
    if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
  return true;
}

}  // namespace

CoefficientRecords::CoefficientRecords(const Params& P, std::string path) : P_(P), unit11_(std::move(path), "unit 11") {
  unit11_.reserve(static_cast<std::size_t>(P.points()) + 2);
}

void CoefficientRecords::write(const StepView& step) {
  // A restarted run's file starts with the header too.
  if (!unit11_.is_open() && step.clock.step != 1) write_spectrum_header(P_, unit11_);
  WRIT(P_, step.clock.step, step.start.ETA, unit11_);
}

GridRecords::GridRecords(TwoLayerModel& model, std::string path)
    : model_(model),
      unit16_(std::move(path), "unit 16"),
      OUTETA_(static_cast<std::size_t>(model.params().points())),
      OUTZETA_(OUTETA_.size()) {
  unit16_.reserve(2 * OUTETA_.size());
}

void GridRecords::write(const StepView& step) {
  write_grid_record(model_.params(), model_.workspace().fft, step.end.ETA, step.end.ZETA, OUTETA_, OUTZETA_, unit16_);
}

EnergyRecords::EnergyRecords(TwoLayerModel& model, std::string path)
    : model_(model), unit12_(std::move(path), "unit 12") {
  unit12_.reserve(4);
}

void EnergyRecords::write(const StepView& step) {
  const std::span<const cplx> VSURF = model_.surface_velocity(step.end);
  // The reference energy is that of the run's first step, a restarted run's included (CHCK takes
  // it at ISTEP = 1).
  const int ISTEP = first_record_ ? 1 : step.clock.step;
  first_record_ = false;
  CHCK(model_.params(), ISTEP, step.clock.time, step.end.ETA, step.end.POTFS, VSURF, reference_, unit12_,
       stdout, model_.workspace());
}

NetcdfRecords::NetcdfRecords(TwoLayerModel& model, std::unique_ptr<NetcdfWriter> file)
    : model_(model),
      file_(std::move(file)),
      OUTETA_(static_cast<std::size_t>(model.params().points())),
      OUTZETA_(OUTETA_.size()) {}

void NetcdfRecords::write(const StepView& step) {
  file_->write_coefficients(step.clock.step, step.start.ETA);
  FourierTransform& T = model_.workspace().fft;
  std::copy(step.end.ETA.begin(), step.end.ETA.end(), OUTETA_.begin());
  std::copy(step.end.ZETA.begin(), step.end.ZETA.end(), OUTZETA_.begin());
  FAST(T, OUTETA_, +1.0);
  FAST(T, OUTZETA_, +1.0);
  file_->write_grid(step.clock.step, OUTETA_, OUTZETA_);
}

void FiniteStateCheck::check(const StepView& step) const {
  for (const auto* field : step.end.fields())
    if (!all_finite(*field))
      throw RunError("the state is no longer finite after time step " + std::to_string(step.clock.step) +
                     " (model time " + number_text(step.clock.time) +
                     "); the run stops with the records of that step written");
}

void SignalCheck::check(const StepView& step) const {
  if (const int signal = signals_.received(); signal != 0) throw Interrupted(signal, step.clock.step, step.clock.time);
}

}  // namespace twolayer
