#include "run/budget_records.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace twolayer {
namespace {

// The alarm threshold of the classic energy check: 0.1 in single precision.
constexpr double kDriftAlarm = static_cast<double>(0.1f);

}  // namespace

BudgetRecords::BudgetRecords(TwoLayerModel& model, const Stepper& stepper, const State& initial, std::string path,
                             bool alarm, bool append, const RunningTotals& totals)
    : model_(model), stepper_(stepper), alarm_(alarm), append_(append) {
  if (!path.empty()) {
    unit13_ = std::make_unique<RecordWriter>(std::move(path), "unit 13");
    unit13_->reserve(17);
  }
  model_.keep_unfiltered_state();
  model_.keep_term_powers();
  initial_energy_ = previous_energy_ = energy_of(initial);
  largest_energy_ = std::abs(initial_energy_);
  if (totals.have_reference) {  // a continued run: the budget counts from the first part's start
    initial_energy_ = totals.initial_energy;
    largest_energy_ = std::max(largest_energy_, totals.largest_energy);
    record_.removed_total = totals.removed_total;
    record_.absorbed_total = totals.absorbed_total;
    record_.source_work_total = totals.source_work_total;
    record_.stream_work_total = totals.stream_work_total;
  }
}

RunningTotals BudgetRecords::totals() const {
  return {record_.removed_total,  record_.absorbed_total, record_.source_work_total, record_.stream_work_total,
          initial_energy_,        largest_energy_,        true};
}

double BudgetRecords::energy_of(const State& y) {
  return two_layer_budget(model_.params(), model_.wavenumbers(), y, model_.boundary_values_of(y), model_.bottom(),
                          model_.workspace())
      .energy();
}

void BudgetRecords::open() {
  if (!unit13_) return;
  if (append_) {
    unit13_->append();
  } else {
    unit13_->create();
  }
}

namespace {

// The energies and volumes of a budget into the record the NetCDF file carries (its totals kept).
void put_budget(const TwoLayerBudget& b, NetcdfBudgetRecord& r) {
  r.kinetic_upper = b.kinetic_upper;
  r.kinetic_lower = b.kinetic_lower;
  r.potential_surface = b.potential_surface;
  r.potential_interface = b.potential_interface;
  r.energy = b.energy();
  r.volume_upper = b.volume_upper;
  r.volume_lower = b.volume_lower;
}

}  // namespace

NetcdfBudgetRecord initial_budget(TwoLayerModel& model, const State& y) {
  NetcdfBudgetRecord r;
  put_budget(two_layer_budget(model.params(), model.wavenumbers(), y, model.boundary_values_of(y), model.bottom(),
                              model.workspace()),
             r);
  return r;
}

const NetcdfBudgetRecord& BudgetRecords::evaluate(const StepView& step) {
  if (evaluated_step_ == step.clock.step) return record_;
  evaluated_step_ = step.clock.step;
  const Params& P = model_.params();
  // The classic window acts on the state the step starts from: what it took is the energy the
  // last step ended with less the energy this one started from.
  const double absorbed_by_window = model_.window().empty() ? 0.0 : previous_energy_ - energy_of(step.start);
  last_ = two_layer_budget(P, model_.wavenumbers(), step.end, model_.boundary_values_of(step.end), model_.bottom(),
                           model_.workspace());
  // A factor once per step: the energy before it less the energy after it; a rate: its power over
  // the step's stages, as the sponge's.
  const TermPowers& work = stepper_.work_of_step();
  const double removed = model_.spectral_filter().active()
                             ? energy_of(model_.unfiltered_state()) - last_.energy()
                             : -work.filter;
  NetcdfBudgetRecord& r = record_;
  put_budget(last_, r);
  r.removed = removed;
  r.removed_total += removed;
  r.absorbed = absorbed_by_window - work.sponge;
  r.absorbed_total += r.absorbed;
  // The wavemaker zone's work is the source's kind: energy a forcing term feeds in (net of what the
  // zone absorbs).
  r.source_work = work.source;
  if (model_.wavemaker().active()) r.source_work += work.wavemaker;
  r.source_work_total += r.source_work;
  r.stream_work = work.stream;
  r.stream_work_total += work.stream;
  r.residual = r.energy - initial_energy_ + r.absorbed_total + r.removed_total - r.source_work_total -
               r.stream_work_total;
  previous_energy_ = r.energy;
  largest_energy_ = std::max(largest_energy_, std::abs(r.energy));
  return record_;
}

void BudgetRecords::write(const StepView& step) {
  const NetcdfBudgetRecord& r = evaluate(step);
  // A residual that is no longer a number is the largest error of all: the alarm speaks before
  // the stop check ends the run and says why.
  if (alarm_ && !(std::abs(r.residual) < kDriftAlarm * largest_energy_)) std::fputs(" LARGE ERROR \n", stdout);

  if (unit13_) {
    for (double v : {step.clock.time, r.kinetic_upper, r.kinetic_lower, r.potential_surface, r.potential_interface,
                     r.energy, r.volume_upper, r.volume_lower, r.removed, r.removed_total, r.absorbed,
                     r.absorbed_total, r.source_work, r.source_work_total, r.stream_work, r.stream_work_total,
                     r.residual})
      unit13_->put(v);
    unit13_->end_record();
  }
}

void BudgetRecords::close() {
  if (unit13_) unit13_->close();
}

}  // namespace twolayer
