#pragma once
// One run at a time per result folder. Two runs writing the same files corrupt them with status
// 0, so before any result file is created or truncated the run takes an exclusive lock (flock) on
// the file .twolayer.lock in the folder of each of its result files, and writes its process id
// there. A second run finds the lock held and is refused with a message naming the process that
// holds it; the lock goes with the process, so a run that was killed leaves no lock behind (its
// lock file may stay, and the next run takes it over).
//
// Folders are locked only for result files that are regular files or do not exist yet: a device
// or a pipe (/dev/null, a FIFO) has no folder of results to protect. A folder where the lock file
// cannot be made (missing, not writable, read-only) is not locked: no result file can be created
// there either, and the unit's own creation then fails with its reason.

#include <string>
#include <vector>

#include "io/result_files.hpp"

namespace twolayer {

class RunLock {
 public:
  // Locks the folders of the written files among `files`; throws RunError when another process
  // holds one of them (naming it) or a lock file cannot be used.
  explicit RunLock(const std::vector<RunFile>& files);
  // Removes the lock files it made and releases the locks.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // The lock files held, for messages and tests.
  std::vector<std::string> paths() const;

 private:
  void release();
  struct Held {
    std::string path;
    int fd;
  };
  std::vector<Held> held_;
};

// The name of the lock file in a result folder.
inline constexpr const char* kLockFileName = ".twolayer.lock";

}  // namespace twolayer
