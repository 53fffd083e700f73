#include "io/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/io_error.hpp"
#include "io/message_text.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

// The folder that will hold the file at `path`, or "" when no lock is needed for it.
std::string folder_to_lock(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {};
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? std::string() : real.parent_path().string();
  }
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), ec);
  return ec ? std::string() : folder.string();
}

// The process id written in a lock file, or "" if it holds none yet.
std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string holder(text, static_cast<std::size_t>(got));
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
  return holder;
}

bool unlockable_folder(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

// A file system that keeps no locks of this kind: the file is written unlocked, as on a folder
// where no lock file can be made.
bool unlockable_file(int error) { return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP; }

}  // namespace

std::string state_lock_path(const std::string& path) {
  const fs::path name = fs::absolute(path);
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(name.parent_path(), ec);
  std::string lock_name(1, '.');
  lock_name += name.filename().string();
  lock_name += ".twolayer.lock";
  return ((ec ? name.parent_path() : folder) / lock_name).string();
}

RunLock::RunLock(const std::vector<RunFile>& files) {
  std::vector<std::string> folders;
  for (const RunFile& file : files) {
    if (file.use != FileUse::written) continue;
    const std::string folder = folder_to_lock(file.path);
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
  }
  try {
    for (const std::string& folder : folders)
      lock_folder((fs::path(folder) / kLockFileName).string(),
                  {"the result folder", "is writing results in " + path_text(folder), "run in another folder"});
    for (const RunFile& file : files)
      if (file.use == FileUse::replaced && !file.numbered)
        lock_folder(state_lock_path(file.path), {"the state file's name", "is saving its state to " + path_text(file.path),
                                                 "save the state under another name"});
    for (const RunFile& file : files)
      if (file.use == FileUse::written && !hold_file(file)) unheld_.push_back(file);
  } catch (...) {
    release();
    throw;
  }
}

void RunLock::lock_folder(const std::string& path, const LockTexts& texts) {
  // The lock file is made afresh when a finished run has removed it; a stale one is taken over.
  // Retried when the file taken turns out to have been removed by a run finishing meanwhile.
  for (;;) {
    // O_NOFOLLOW: a link planted under the lock file's name must not make this run write its
    // process id into another file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (unlockable_folder(errno)) return;
      throw RunError("cannot lock " + texts.subject + ": cannot open " + path_text(path) + ": " + std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const std::string holder = error == EWOULDBLOCK ? holder_of(fd) : std::string();
      ::close(fd);
      if (error != EWOULDBLOCK)
        throw RunError("cannot lock " + texts.subject + ": " + path_text(path) + ": " + std::strerror(error));
      const std::string who = holder.empty() ? "its process id not yet written" : "process " + holder;
      throw RunError("another run (" + who + ") " + texts.holding + " and holds its lock " + path_text(path) +
                     "; wait for it to end or " + texts.advice);
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int error = errno;
      ::close(fd);
      throw RunError("cannot write the lock file " + path_text(path) + ": " + std::strerror(error));
    }
    held_.push_back({path, fd});
    return;
  }
}

bool RunLock::hold_file(const RunFile& file) {
  // Only a regular file is opened: a second open of a FIFO would keep its reader from seeing the
  // end of the run's records.
  struct stat info {};
  if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(file.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;  // the writer's own open says why
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    const int error = errno;
    ::close(fd);
    if (unlockable_file(error)) return true;
    if (error == EAGAIN || error == EACCES)
      throw RunError("another run is writing " + file.name + " (" + path_text(file.path) +
                     ") under another name of the same file (a hard link); wait for it to end or give this run a "
                     "file of its own");
    throw RunError("cannot lock " + file.name + " (" + path_text(file.path) + "): " + std::strerror(error));
  }
  files_.push_back(fd);
  return true;
}

void RunLock::hold_created_files() {
  try {
    for (const RunFile& file : unheld_) hold_file(file);
    unheld_.clear();
  } catch (...) {
    release();
    throw;
  }
}

RunLock::~RunLock() { release(); }

void RunLock::release() {
  for (const int fd : files_) ::close(fd);
  files_.clear();
  // Removed while still held, so that no other run can have taken it meanwhile; a run that opened
  // it just before finds it gone after taking the lock and opens a fresh one.
  for (const Held& h : held_) {
    ::unlink(h.path.c_str());
    ::close(h.fd);
  }
  held_.clear();
}

std::vector<std::string> RunLock::paths() const {
  std::vector<std::string> paths;
  for (const Held& h : held_) paths.push_back(h.path);
  return paths;
}

}  // namespace twolayer
