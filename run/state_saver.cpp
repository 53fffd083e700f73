/*
 * Saves the run's state for a later restart: a checkpoint `path_.<step>` on every `every_`-th
 * step, and the final state once at `path_` on close(). write() records the latest step's clock
 * and end state, which close() reads back, so close() saves nothing unless write() ran first.
 * Checkpoint steps are queued oldest first in `kept_`, and the oldest file is unlinked once more
 * than `keep_` are queued. Both kinds go through save().
 */
#include "run/state_saver.hpp"

#include <unistd.h>

#include <charconv>
#include <cmath>

#include "run/continuation.hpp"
#include "run/run_memory.hpp"

namespace twolayer {
namespace {

// A NaN or infinity in the real or imaginary part of any coefficient of any field makes the whole
// state count as not finite.
bool finite(const State& y) {
  for (const auto* field : y.fields())
    for (const cplx& c : *field)
      if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
  return true;
}

}  // namespace

StateSaver::StateSaver(TwoLayerModel& model, double TREF, std::span<const double> bottom,
                       const RunSettings& settings, int first_step, const BudgetRecords* budget,
                       const RunningTotals& totals)
    : model_(model),
      settings_(settings),
      file_(model.params(), TREF, bottom, settings),
      budget_(budget),
      totals_(totals),
      path_(settings.save_state),
      every_(settings.save_every),
      keep_(settings.save_keep),
      last_step_(first_step - 1 + model.params().NSTEP) {
  kept_.reserve(checkpoint_ring(model.params(), settings));
  // Room for the path, the '.' and the step digits, so that forming a name does not reallocate.
  name_.reserve(path_.size() + 16);
}

// Rebuilds `name_` in place, so the pointer returned is good only until the next call. With path
// "run.state" and step 200 it gives "run.state.200".
const char* StateSaver::checkpoint_name(int step) {
  char digits[16];
  char* const end = std::to_chars(digits, digits + sizeof digits, step).ptr;
  name_.assign(path_);
  name_ += '.';
  name_.append(digits, end);
  return name_.c_str();
}

void StateSaver::save(const char* path, const Clock& clock, const State& y, const ResultSizes& sizes) {
  // The file carries the steps still left, not the step done: with `last_step_` 1000 and step 400,
  // it records 600.
  file_.save(path, clock, y, last_step_ - clock.step, budget_ != nullptr ? budget_->totals() : totals_, sizes,
             model_.workspace().fft);
}

void StateSaver::write(const StepView& step) {
  clock_ = &step.clock;
  state_ = &step.end;
  // The clock and state are remembered before the early return, so a skipped step still becomes
  // the one close() saves.
  if (every_ <= 0 || step.clock.step % every_ != 0 || !finite(step.end)) return;
  save(checkpoint_name(step.clock.step), step.clock, step.end, kSizesUnknown);
  kept_.push_back(step.clock.step);
  // With `keep_` 3, writing the fourth checkpoint removes the first one's file and drops its step
  // from the queue.
  if (static_cast<int>(kept_.size()) > keep_) {
    ::unlink(checkpoint_name(kept_.front()));
    kept_.erase(kept_.begin());
  }
}

void StateSaver::close() {
  // Nothing is saved when no step was ever written or the last state is not finite.
  if (state_ == nullptr || !finite(*state_)) return;
  const State* y = state_;
  state_ = nullptr;  // saved once, however often the run closes its writers
  // The run's other writers are closed by now: the sizes are those its files end with.
  save(path_.c_str(), *clock_, *y, result_sizes(settings_));
}

}  // namespace twolayer
