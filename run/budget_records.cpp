#include "run/budget_records.hpp"

#include <cmath>
#include <cstdio>

namespace twolayer {
namespace {

// The alarm threshold of the classic energy check: 0.1 in single precision.
constexpr double kDriftAlarm = static_cast<double>(0.1f);

}  // namespace

BudgetRecords::BudgetRecords(TwoLayerModel& model, std::string path, bool alarm, bool append,
                             const RunningTotals& totals)
    : model_(model),
      alarm_(alarm),
      reference_(totals.budget_reference),
      have_reference_(totals.have_reference),
      removed_total_(totals.removed_total) {
  if (!path.empty()) {
    unit13_ = std::make_unique<RecordWriter>(std::move(path), "unit 13");
    unit13_->reserve(10);
    if (append) {
      unit13_->append();
    } else {
      unit13_->create();
    }
  }
  model_.keep_unfiltered_state();
}

NetcdfBudgetRecord initial_budget(TwoLayerModel& model, const State& y) {
  const TwoLayerBudget b = two_layer_budget(model.params(), model.wavenumbers(), y, model.boundary_values_of(y),
                                            model.bottom(), model.workspace());
  return {b.kinetic_upper, b.kinetic_lower, b.potential_surface, b.potential_interface, b.energy(),
          b.volume_upper,  b.volume_lower,  0.0,               0.0};
}

const NetcdfBudgetRecord& BudgetRecords::evaluate(const StepView& step) {
  if (evaluated_step_ == step.clock.step) return record_;
  evaluated_step_ = step.clock.step;
  const Params& P = model_.params();
  last_ = two_layer_budget(P, model_.wavenumbers(), step.end, model_.boundary_values_of(step.end), model_.bottom(),
                           model_.workspace());
  double removed = 0.0;
  if (model_.spectral_filter().active()) {
    const State& before = model_.unfiltered_state();
    removed = two_layer_budget(P, model_.wavenumbers(), before, model_.boundary_values_of(before), model_.bottom(),
                               model_.workspace())
                  .energy() -
              last_.energy();
  }
  removed_total_ += removed;
  const TwoLayerBudget& b = last_;
  record_ = {b.kinetic_upper, b.kinetic_lower, b.potential_surface, b.potential_interface, b.energy(),
             b.volume_upper,  b.volume_lower,  removed,           removed_total_};
  return record_;
}

void BudgetRecords::write(const StepView& step) {
  const NetcdfBudgetRecord& r = evaluate(step);
  const double total = r.energy + r.removed_total;
  // The reference is the total after the run's first step (a restarted run's included).
  if (!have_reference_) reference_ = total;
  have_reference_ = true;
  // An ordered comparison: a NaN on either side raises no alarm (the stop check speaks then).
  if (alarm_ && std::abs(reference_ - total) >= kDriftAlarm * std::abs(reference_)) std::fputs(" LARGE ERROR \n", stdout);

  if (unit13_) {
    for (double v : {step.clock.time, r.kinetic_upper, r.kinetic_lower, r.potential_surface, r.potential_interface,
                     r.energy, r.volume_upper, r.volume_lower, r.removed, r.removed_total})
      unit13_->put(v);
    unit13_->end_record();
  }
}

void BudgetRecords::close() {
  if (unit13_) unit13_->close();
}

}  // namespace twolayer
