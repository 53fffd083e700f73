#include "run/record_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <csignal>

namespace twolayer {
namespace {

std::size_t fields_per_slot(RecordedFields f) {
  return (f.start_ETA ? 1 : 0) + (f.start_ZETA ? 1 : 0) + (f.end_elevations ? 2 : 0) + (f.end_potentials ? 2 : 0);
}

void copy_field(const std::vector<cplx>& from, std::vector<cplx>& to) { std::copy(from.begin(), from.end(), to.begin()); }

// The stop signals go to the time loop's thread, which looks at them after every step
// (run/interrupt.hpp): the record thread is started with them blocked, so its writes are never
// interrupted by them.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::size_t record_ring_slots(int points, RecordedFields fields, std::size_t memory) {
  const std::size_t slot_bytes = std::max<std::size_t>(1, fields_per_slot(fields)) *
                                 static_cast<std::size_t>(points) * sizeof(cplx);
  return std::clamp<std::size_t>(memory / slot_bytes, 2, 64);
}

RecordThread::RecordThread(int points, RecordedFields fields, std::vector<std::unique_ptr<StepWriter>> writers,
                           std::size_t memory)
    : fields_(fields),
      writers_(std::move(writers)),
      ring_(record_ring_slots(points, fields, memory)) {
  const auto n = static_cast<std::size_t>(points);
  for (Slot& slot : ring_) {
    if (fields.start_ETA) slot.start.ETA.resize(n);
    if (fields.start_ZETA) slot.start.ZETA.resize(n);
    if (fields.end_elevations) slot.end.ETA.resize(n), slot.end.ZETA.resize(n);
    if (fields.end_potentials) slot.end.POTFS.resize(n), slot.end.PSI.resize(n);
  }
  const StopSignalsBlocked blocked;
  thread_ = std::thread(&RecordThread::run, this);
}

// A run failing elsewhere (another unit, the console) still leaves the records handed over, as
// when they were written in the loop; the writers' own destructors then close the files.
RecordThread::~RecordThread() { finish(); }

void RecordThread::write(const StepView& step) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return count_ < ring_.size() || error_; });
  if (error_) std::rethrow_exception(error_);
  Slot& slot = ring_[head_];
  lock.unlock();
  // The slot is the loop's until it is counted in: the thread reads only counted slots.
  slot.clock = step.clock;
  slot.start_time = step.start_time;
  slot.has_budget = step.budget != nullptr;
  if (slot.has_budget) slot.budget = *step.budget;
  if (fields_.start_ETA) copy_field(step.start.ETA, slot.start.ETA);
  if (fields_.start_ZETA) copy_field(step.start.ZETA, slot.start.ZETA);
  if (fields_.end_elevations) copy_field(step.end.ETA, slot.end.ETA), copy_field(step.end.ZETA, slot.end.ZETA);
  if (fields_.end_potentials) copy_field(step.end.POTFS, slot.end.POTFS), copy_field(step.end.PSI, slot.end.PSI);
  lock.lock();
  head_ = (head_ + 1) % ring_.size();
  ++count_;
  lock.unlock();
  filled_.notify_one();
}

void RecordThread::run() {
  try {
    for (;;) {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [&] { return count_ > 0 || closing_; });
      if (count_ == 0) return;  // closing, and every slot is written
      const Slot& slot = ring_[(head_ + ring_.size() - count_) % ring_.size()];
      lock.unlock();
      write_slot(slot);
      lock.lock();
      --count_;
      lock.unlock();
      freed_.notify_one();
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    error_ = std::current_exception();
  }
  freed_.notify_one();
}

void RecordThread::write_slot(const Slot& slot) {
  const StepView step{slot.clock, slot.start, slot.end, slot.start_time, slot.has_budget ? &slot.budget : nullptr};
  for (auto& writer : writers_) writer->write(step);
}

void RecordThread::finish() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  filled_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void RecordThread::close() {
  if (closed_) return;
  closed_ = true;
  finish();
  if (error_) std::rethrow_exception(error_);
  for (auto& writer : writers_) writer->close();
}

}  // namespace twolayer
