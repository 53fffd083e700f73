#pragma once
// One run at a time on any file a run writes. Two runs writing the same files corrupt them with
// status 0, so before any result file is created or truncated the run takes three kinds of locks
// on what run_files (io/result_files.hpp) says it owns:
//
//  - its result folders: an exclusive lock (flock) on the file .twolayer.lock in the folder of each
//    result file, holding the run's process id;
//  - its state file's name: the same on .NAME.twolayer.lock beside the state file NAME, which
//    covers the state, its temporary and its checkpoints NAME.<step>, wherever the run's results
//    go (two runs saving to one name would rotate each other's checkpoints away);
//  - its result files themselves, by device and inode: an open-file-description lock (fcntl) on
//    each result file, so that another name of the file (a hard link in another folder) cannot
//    be written by a second run. The files that exist are locked at once; the ones the run
//    creates, by hold_created_files() as soon as their writers have made them.
//
// A second run finds a lock held and is refused with a message naming the process that holds it
// where a lock file says. The locks go with the process, so a run that was killed leaves no lock
// behind (its lock file may stay, and the next run takes it over). The file locks do not touch the
// locks the HDF5 library takes on a NetCDF file (flock, of another kind).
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
  // Locks the folders and the existing files of the written files among `files` and the names of
  // the state files; throws RunError when another process holds one of them (naming it) or a lock
  // file cannot be used.
  explicit RunLock(const std::vector<RunFile>& files);
  // Removes the lock files it made and releases the locks.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Locks the result files that did not exist when the lock was made and exist now; throws as the
  // constructor does. Called once the writers have made their files, before step 1.
  void hold_created_files();

  // The lock files held, for messages and tests.
  std::vector<std::string> paths() const;

 private:
  void release();
  struct LockTexts {
    std::string subject;  // what the lock file guards: "the result folder"
    std::string holding;  // what the run holding it does: "is writing results in FOLDER"
    std::string advice;   // what this one may do instead: "run in another folder"
  };
  // Takes the lock file at `lock_path` (made when missing) or throws naming its holder.
  void lock_folder(const std::string& lock_path, const LockTexts& texts);
  // Locks the result file at `file.path` when it is a regular file; false when it is not there
  // (or not regular) and was left alone.
  bool hold_file(const RunFile& file);

  struct Held {
    std::string path;
    int fd;
  };
  std::vector<Held> held_;
  std::vector<RunFile> unheld_;  // written files left for hold_created_files()
  std::vector<int> files_;       // descriptors of the locked result files
};

// The name of the lock file in a result folder.
inline constexpr const char* kLockFileName = ".twolayer.lock";

// The lock file of the state file at `path`: .NAME.twolayer.lock in its folder.
std::string state_lock_path(const std::string& path);

}  // namespace twolayer
