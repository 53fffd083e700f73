#pragma once
// The two-layer energy and volume budget after every step (diagnostics/two_layer_budget.hpp): on
// unit 13 (--budget) and as the judge of the --energy console alarm.
//
// Unit 13, one record per step, list-directed: time, kinetic energy of the upper and of the lower
// layer, potential energy of the surface and of the interface, their total, the volumes of the
// upper and of the lower layer, the energy the filter removed at this step and in all steps so
// far. (The removed energy is the budget of the state before the step's filtering less the budget
// after it; 0 without a filter.)
//
// The alarm: " LARGE ERROR " on the console when the total plus the energy the filter has removed
// has drifted by 10 % from its value after step 1: the surface energy alone is not conserved when
// the layers exchange energy, the total is.

#include <string>

#include "diagnostics/two_layer_budget.hpp"
#include "io/state_file.hpp"
#include "run/writers.hpp"

namespace twolayer {

class BudgetRecords final : public StepWriter {
 public:
  // path empty: no file, the alarm only; alarm: judge the console alarm on the total. A continued
  // run appends to unit 13 (append) and carries on from the saved run's totals.
  BudgetRecords(TwoLayerModel& model, std::string path, bool alarm, bool append = false,
                const RunningTotals& totals = {});
  void write(const StepView& step) override;
  void close() override;

  // The budget at the end of `step` as unit 13 records it, evaluated once a step (write() uses it
  // too): what the NetCDF file's records carry.
  const NetcdfBudgetRecord& evaluate(const StepView& step);

  const TwoLayerBudget& last() const { return last_; }
  double removed_in_all_steps() const { return removed_total_; }
  // What a state file carries on to a continued run.
  RunningTotals totals() const { return {removed_total_, reference_, have_reference_}; }

 private:
  TwoLayerModel& model_;
  std::unique_ptr<RecordWriter> unit13_;
  bool alarm_;
  double reference_ = 0.0;
  bool have_reference_ = false;
  double removed_total_ = 0.0;
  TwoLayerBudget last_;
  NetcdfBudgetRecord record_;
  int evaluated_step_ = -1;
};

// The budget of a state with nothing filtered: the record of the run's initial state.
NetcdfBudgetRecord initial_budget(TwoLayerModel& model, const State& y);

}  // namespace twolayer
