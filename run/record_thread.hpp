#pragma once
// Result records (units 11 and 16, or the NetCDF file) formatted and written on a thread of their own,
// overlapped with the steps that follow.
//
// The time loop hands a recorded step over by copying the fields its records need into a free
// slot of a ring and goes on stepping; the record thread gives the slots to the writers in step
// order, so the files hold exactly the records a writer called from the loop would write. The
// ring is sized when the run starts (about 1 MiB, at least two slots), so the loop allocates
// nothing; when every slot is full the loop waits for the thread.
//
// A failure of a writer (a full disk, a broken pipe) stops the thread; the loop rethrows its error
// at the next hand-over or at close(), so the run still ends with the writer's message and status.
// close() writes every slot handed over, then closes the files: a run stopped by a signal or a
// non-finite state leaves whole records.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "run/writers.hpp"

namespace twolayer {

// Which fields the records read: the state at the start of a step (ETA, and ZETA for an interface
// spectrum) and at its end (ETA and ZETA, and the potentials when they are recorded).
struct RecordedFields {
  bool start_ETA = false, start_ZETA = false;
  bool end_elevations = false, end_potentials = false;
};

class RecordThread final : public StepWriter {
 public:
  // Takes over `writers`, which read `fields` of the steps handed over. Slots are `points` long;
  // `memory` bounds the ring.
  RecordThread(int points, RecordedFields fields, std::vector<std::unique_ptr<StepWriter>> writers,
               std::size_t memory = kRingMemory);
  ~RecordThread() override;
  RecordThread(const RecordThread&) = delete;
  RecordThread& operator=(const RecordThread&) = delete;

  // Opens the writers' files, on the loop's thread before any step is handed over.
  void open() override {
    for (auto& writer : writers_) writer->open();
  }
  // Copies the step's recorded fields into the ring; throws the error of a writer that failed.
  void write(const StepView& step) override;
  // Writes what was handed over, stops the thread and closes the files; throws the first error.
  void close() override;

  std::size_t slots() const { return ring_.size(); }

  static constexpr std::size_t kRingMemory = std::size_t{1} << 20;

 private:
  struct Slot {
    Clock clock;
    double start_time = 0.0;
    State start, end;
    NetcdfBudgetRecord budget;
    bool has_budget = false;
  };

  void run();
  void write_slot(const Slot& slot);
  void finish();

  RecordedFields fields_;
  std::vector<std::unique_ptr<StepWriter>> writers_;
  std::vector<Slot> ring_;

  std::mutex mutex_;
  std::condition_variable filled_, freed_;
  std::size_t head_ = 0;   // next slot the loop fills
  std::size_t count_ = 0;  // slots handed over and not yet written
  bool closing_ = false;
  std::exception_ptr error_;  // the first failure of the thread
  std::thread thread_;
  bool closed_ = false;
};

// The ring's slot count for records of `points` points holding `fields`: as many as `memory`
// holds, at least two and at most 64.
std::size_t record_ring_slots(int points, RecordedFields fields, std::size_t memory);

}  // namespace twolayer
