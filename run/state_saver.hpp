#pragma once
// --save-state FILE: the state at the end of the run (also after a stop by a signal) written to
// FILE, and with --save-every K a checkpoint FILE.<step> after every K-th step, of which the
// last --save-keep are kept (older ones are removed). Any of them continues with --restart.
// A state that is no longer finite is not saved. The state saved at the end also holds the sizes
// of the result files, closed by then, so that a continuation appends to them
// (run/continuation.hpp); a checkpoint holds none.

#include <string>
#include <vector>

#include "io/state_file.hpp"
#include "model/two_layer_model.hpp"
#include "run/budget_records.hpp"
#include "run/writers.hpp"

namespace twolayer {

class StateSaver final : public StepWriter {
 public:
  // first_step: the step the run starts with (1, or one past the restart's); NSTEP: its steps.
  // budget: the writer whose running totals the file carries, or null (then `totals` are carried
  // as they came).
  // end_time >= 0: the run adapts its step and ends at that model time; the file's NSTEP is then the
  // deck's steps that bring its continuation there (adaptive_steps_left).
  StateSaver(TwoLayerModel& model, double TREF, std::span<const double> bottom, const RunSettings& settings,
             int first_step, const BudgetRecords* budget, const RunningTotals& totals, double end_time = -1.0);
  void write(const StepView& step) override;
  void close() override;

 private:
  void save(const char* path, const Clock& clock, const State& y, const ResultSizes& sizes);
  const char* checkpoint_name(int step);

  TwoLayerModel& model_;
  const RunSettings& settings_;
  StateFileWriter file_;
  const BudgetRecords* budget_;
  RunningTotals totals_;
  std::string path_;
  int every_, keep_;
  int last_step_;             // the step the run ends with when it is not stopped
  double end_time_;           // >= 0: the model time a run that adapts its step ends at
  std::vector<int> kept_;     // steps of the checkpoints on disk, oldest first
  std::string name_;          // FILE.<step>, formed in place
  const Clock* clock_ = nullptr;
  const State* state_ = nullptr;
};

}  // namespace twolayer
