#include "io/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "io/io_error.hpp"
#include "io/message_text.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

}  // namespace

const char* file_kind(unsigned mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

namespace {

// What a file replaced whole may replace, said of the file `name` names: the manifest's or the state
// file's names (with their temporaries and checkpoints).
std::string only_regular(std::string_view name) {
  const char* kind = name.find("manifest") != std::string_view::npos ? "a manifest" : "a state file";
  return std::string("; ") + kind + " takes a free name or replaces a regular file";
}

std::string refusal(const RunFile& file, const std::string& reason) {
  const std::string shown = file.numbered ? file.path + ".<step>" : file.path;
  return "cannot save " + file.name + " to " + path_text(shown) + ": " + reason;
}

// The folder exists, is a folder and takes new files (a read-only or foreign folder would fail the
// first save, after the steps it was meant to keep).
void check_folder(const RunFile& file) {
  const fs::path folder = fs::path(file.path).parent_path();
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0)
    throw RunError(refusal(file, "its folder " + path_text(name) + " cannot be used: " + std::strerror(errno)));
  if (!S_ISDIR(info.st_mode)) throw RunError(refusal(file, "its folder " + path_text(name) + " is not a folder"));
  if (::access(name.c_str(), W_OK | X_OK) != 0)
    throw RunError(refusal(file, "no file can be made in its folder " + path_text(name) + ": " + std::strerror(errno)));
}

void check_name(const RunFile& file, const std::string& path) {
  if (const char* kind = unreplaceable_kind(path.c_str()); kind != nullptr)
    throw RunError(refusal(file, (path == file.path ? std::string("it") : path_text(path)) + " is " + kind +
                                     only_regular(file.name)));
}

}  // namespace

const char* unreplaceable_kind(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0) return nullptr;  // free (or unreachable, which the write reports)
  return file_kind(info.st_mode);
}

void check_replace_targets(const std::vector<RunFile>& files) {
  for (const RunFile& file : files) {
    if (file.use != FileUse::replaced && file.use != FileUse::temporary) continue;
    check_folder(file);
    if (!file.numbered) {
      check_name(file, file.path);
      continue;
    }
    const fs::path base = fs::path(file.path);
    const fs::path folder = base.parent_path().empty() ? fs::path(".") : base.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (is_checkpoint_name(it->path().filename().string(), base.filename().string()))
        check_name(file, (base.parent_path() / it->path().filename()).string());
  }
}

FileReplacer::FileReplacer(std::size_t longest_path) {
  temporary_.reserve(longest_path + 8);
  folder_.reserve(longest_path + 8);
}

void FileReplacer::replace(const char* path, const char* data, std::size_t size, const char* what) {
  temporary_.assign(path);
  temporary_ += ".tmp";
  const auto fail = [&](const char* reason, bool remove_temporary) {
    if (remove_temporary) ::unlink(temporary_.c_str());
    throw RunError(std::string("cannot write ") + what + " " + path_text(path) + ": " + reason);
  };
  for (const char* name : {path, temporary_.c_str()})
    if (const char* kind = unreplaceable_kind(name); kind != nullptr)
      fail((std::string(name == path ? "it" : path_text(name)) + " is " + kind + only_regular(what)).c_str(), false);

  // A stale temporary of a save that was cut off is removed, never written through: it may be
  // another name (a hard link) of a file the run does not own.
  if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) fail(std::strerror(errno), false);
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fail(std::strerror(errno), false);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(std::strerror(error), true);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before the name does: a power cut after the rename must not find an
  // empty file under it.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(std::strerror(error), true);
  }
  if (::close(fd) != 0) fail(std::strerror(errno), true);
  if (const char* kind = unreplaceable_kind(path); kind != nullptr)
    fail((std::string("it is ") + kind + only_regular(what)).c_str(), true);
  if (std::rename(temporary_.c_str(), path) != 0) fail(std::strerror(errno), true);

  // The rename itself reaches the disk with the folder.
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    folder_.assign(1, '.');
  } else {
    folder_.assign(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
  }
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail(std::strerror(errno), false);
  const int synced = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  // Some file systems cannot flush a folder (EINVAL): the rename is as durable as they make it.
  if (synced != 0 && error != EINVAL) fail(std::strerror(error), false);
}

}  // namespace twolayer
