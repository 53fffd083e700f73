#pragma once
// The run's manifest: a small JSON file in the run's result folder (by default twolayer-run.json
// in the working directory, --manifest FILE elsewhere) that says how to read what the run wrote:
// the program and its version, the deck's parameters, every option in force, the result files the
// run wrote (and only those), the schedule, and the steps and model times of its records. Readers
// (python/twolayer/reader.py, tools/plot_run.py) take the times from it instead of guessing them
// from DT. The schema is docs/manifest.md.
//
// The file is written whole and replaced atomically (FILE.tmp, rename): before step 1 (status
// "running"), again as the records grow (no more often than the NetCDF file is synced, and less
// often as the list gets long, so that rewriting it stays a small part of the run), and at the end
// ("finished") or at a stop ("stopped", "failed", with the message). The first and the last are
// synced to disk (fsync of the file before the rename and of the folder after it). The record
// list is sized before step 1 and the text is formatted through a fixed buffer, so that recording
// a step and rewriting the file allocate nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/manifest_reading.hpp"
#include "io/result_files.hpp"
#include "io/run_settings.hpp"
#include "model/stepper.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// What run a manifest describes: the run from its start, which a continuation that appends to the
// earlier parts' files takes from their manifest (run/continuation.hpp), so that the manifest of a
// continued run describes the whole run.
struct ManifestOrigin {
  std::string deck;  // the file the initial state was read from (unit 10, or a restart file)
  Clock start;       // the clock of that state, in record times
  long steps = 0;    // the steps from `start` to the run's last
  // The result files whose records begin after another step than start.step (a file a continuation
  // made afresh), by their names.
  std::vector<std::pair<std::string, int>> from_steps;
  bool initial_state = true;  // the NetCDF file (when the run writes one) holds the state at `start`
};

// The manifest's text up to its records: the program, the deck (`origin.deck`, the file it was
// read from) and its parameters, the options, the result files of `files` the run writes (the
// manifest itself excepted; each with the step its records follow when not the start), the schedule.
std::string manifest_head(const Params& P, double TREF, const ManifestOrigin& origin, const RunSettings& settings,
                          const std::vector<RunFile>& files);

class RunManifest {
 public:
  // `head`: manifest_head's text. `start`: the clock of the initial state. `capacity`: the most
  // records the run can write (OutputSchedule::most_records). `refresh_every`: records between
  // rewrites, at least. `earlier`: the records of the parts of the run before this one (a
  // continuation appending to their files), listed first. `also`: other manifests of this run's
  // files (io/manifest_reading.hpp) that are replaced by the same text each time it is written.
  RunManifest(const std::string& path, std::string head, const Clock& start, std::size_t capacity,
              std::size_t refresh_every, const ManifestRecords& earlier = {}, std::vector<std::string> also = {});
  ~RunManifest();
  RunManifest(const RunManifest&) = delete;
  RunManifest& operator=(const RunManifest&) = delete;
  // The bytes the record list takes for each record it can hold.
  static std::size_t record_bytes();

  // Writes the manifest with no record yet, status "running". Throws RunError naming the file.
  void create();
  // Adds a recorded step (the step ended at `clock`, started at `start_time`) and rewrites the file
  // when enough records were added since the last rewrite.
  void record(const Clock& clock, double start_time);
  // The last rewrite, with the clock after the run's last step: status "finished", or "stopped"
  // or "failed" with the message. finish() throws RunError when the file cannot be written.
  void finish(const Clock& end);
  void stop(const Clock& end, std::string_view status, std::string_view message) noexcept;

 private:
  struct Entry {
    long step;
    double start_time, end_time;
  };
  // `durable`: synced to disk with the folder's rename (the first and the last write); the rewrites
  // between them are replaced atomically but left to the system to write back, as the units are.
  void write(std::string_view status, std::string_view message, bool durable = true);
  void write_to(const std::string& path, const std::string& temporary, std::string_view status,
                std::string_view message, bool durable);

  std::string path_, temporary_;
  std::vector<std::string> also_, also_temporaries_;
  std::string head_;
  Clock start_, end_;
  std::vector<Entry> entries_;
  std::size_t refresh_every_;
  std::size_t written_ = 0;  // records in the file on disk
  bool running_ = false;     // the file on disk says "running"
  std::vector<char> buffer_;
};

}  // namespace twolayer
