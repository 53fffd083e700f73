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

}  // namespace

RunLock::RunLock(const std::vector<RunFile>& files) {
  std::vector<std::string> folders;
  for (const RunFile& file : files) {
    if (!file.written) continue;
    const std::string folder = folder_to_lock(file.path);
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
  }
  try {
    for (const std::string& folder : folders) {
      const std::string path = (fs::path(folder) / kLockFileName).string();
      // The lock file is made afresh when a finished run has removed it; a stale one is taken over.
      // Retried when the file taken turns out to have been removed by a run finishing meanwhile.
      for (;;) {
        // O_NOFOLLOW: a link planted under the lock file's name must not make this run write its
        // process id into another file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
          if (unlockable_folder(errno)) break;
          throw RunError("cannot lock the result folder: cannot open " + path_text(path) + ": " + std::strerror(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
          const int error = errno;
          const std::string holder = error == EWOULDBLOCK ? holder_of(fd) : std::string();
          ::close(fd);
          if (error != EWOULDBLOCK)
            throw RunError("cannot lock the result folder: " + path_text(path) + ": " + std::strerror(error));
          const std::string who = holder.empty() ? "its process id not yet written" : "process " + holder;
          throw RunError("another run (" + who + ") is writing results in " + path_text(folder) + " and holds its lock " + path_text(path) +
                         "; wait for it to end or run in another folder");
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
        break;
      }
    }
  } catch (...) {
    release();
    throw;
  }
}

RunLock::~RunLock() { release(); }

void RunLock::release() {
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
