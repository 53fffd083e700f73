#pragma once
// The two-layer energy and volume budget after every step (diagnostics/two_layer_budget.hpp): on
// unit 13 (--budget) and as the judge of the --energy console alarm.
//
// Unit 13, one record per step, list-directed: time, kinetic energy of the upper and of the lower
// layer, potential energy of the surface and of the interface, their total E, the volumes of the
// upper and of the lower layer; then, each at this step and in all steps so far: the energy the
// filter removed, the energy the window or the sponge absorbed, the work of the source (and of the
// wavemaker's zone, net of what it absorbs) and the work of the uniform stream; last the residual
//   E(t) - E(0) + absorbed + removed - source work - stream work   (all in all steps so far),
// which the equations keep at zero: what is left is the time step's error and, at orders above 1,
// the truncated expansion's own drift.
//
// What each is: the filter's charge is the budget of the state before the step's filtering less
// the budget after it; the classic window's, the budget at the end of the step before less the
// budget of the state it leaves at the start of this one; the sponge's, the source's, the
// wavemaker's and the stream's, the powers of their terms of the rates (TwoLayerModel::term_powers) integrated over
// the step's stages by the stepper.
//
// The alarm: " LARGE ERROR " on the console when the residual reaches 10 % of the largest energy
// the run has had so far: the energy a window, a source or a stream really change does not raise
// it; a time step too long, an expansion out of its range or a diverging run does (a state that is
// no longer finite too, before the stop check ends the run).

#include <string>

#include "diagnostics/two_layer_budget.hpp"
#include "io/state_file.hpp"
#include "model/stepper.hpp"
#include "run/writers.hpp"

namespace twolayer {

class BudgetRecords final : public StepWriter {
 public:
  // path empty: no file, the alarm only; alarm: judge the console alarm on the residual. initial:
  // the state the run starts from (E(0)); stepper: the one advancing the run (the terms' work). A
  // continued run appends to unit 13 (append) and carries on from the saved run's totals.
  BudgetRecords(TwoLayerModel& model, const Stepper& stepper, const State& initial, std::string path, bool alarm,
                bool append = false, const RunningTotals& totals = {});
  void open() override;
  void write(const StepView& step) override;
  void close() override;

  // The budget at the end of `step` as unit 13 records it, evaluated once a step (write() uses it
  // too): what the NetCDF file's records carry.
  const NetcdfBudgetRecord& evaluate(const StepView& step);

  const TwoLayerBudget& last() const { return last_; }
  double removed_in_all_steps() const { return record_.removed_total; }
  // What a state file carries on to a continued run.
  RunningTotals totals() const;

 private:
  double energy_of(const State& y);

  TwoLayerModel& model_;
  const Stepper& stepper_;
  std::unique_ptr<RecordWriter> unit13_;
  bool alarm_;
  bool append_;
  double initial_energy_ = 0.0;
  double previous_energy_ = 0.0;  // at the end of the last step evaluated
  double largest_energy_ = 0.0;
  TwoLayerBudget last_;
  NetcdfBudgetRecord record_;
  int evaluated_step_ = -1;
};

// The budget of a state with nothing filtered: the record of the run's initial state.
NetcdfBudgetRecord initial_budget(TwoLayerModel& model, const State& y);

}  // namespace twolayer
