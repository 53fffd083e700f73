#include "io/netcdf/disk_reserve.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/io_error.hpp"

namespace twolayer {

DiskReserve::DiskReserve(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw RunError("cannot open NetCDF file " + path + ": " + std::strerror(errno));
}

DiskReserve::~DiskReserve() {
  if (fd_ >= 0) ::close(fd_);
}

int DiskReserve::reserve(std::uint64_t bytes) { return room(fd_, bytes); }

int DiskReserve::room(int fd, std::uint64_t bytes) {
  if (bytes == 0) return 0;  // nothing to reserve (fallocate refuses a length of 0)
  struct stat file {};
  if (::fstat(fd, &file) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(file.st_size);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size + bytes > limit.rlim_cur)
    return EFBIG;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, file.st_size, static_cast<off_t>(bytes)) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // A file system without fallocate: its free space, at least.
  struct statvfs disk {};
  if (::fstatvfs(fd, &disk) != 0) return errno;
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= bytes ? 0 : ENOSPC;
}

void DiskReserve::release() {
  // Truncating to its own size frees the blocks past the end; a failure only leaves them taken.
  struct stat file {};
  if (::fstat(fd_, &file) == 0 && ::ftruncate(fd_, file.st_size) != 0) return;
}

}  // namespace twolayer
