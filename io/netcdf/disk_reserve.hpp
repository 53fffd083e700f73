#pragma once
// Room on disk for what the next records will add to a file, taken before they are written.
//
// An HDF5 file whose flush fails half-way (a full disk, a file-size limit) cannot be read at all,
// the records synced before included. So the NetCDF writer, right after each sync, makes sure that
// the next one can complete: it reserves the blocks past the file's end (fallocate, keeping the
// size) and checks the file-size limit. When there is no room the run stops there, with every
// synced record readable.

#include <cstdint>
#include <string>

namespace twolayer {

class DiskReserve {
 public:
  // Opens `path` (the file the NetCDF library has just created) for the reservation; throws
  // RunError if it cannot.
  explicit DiskReserve(const std::string& path);
  ~DiskReserve();
  DiskReserve(const DiskReserve&) = delete;
  DiskReserve& operator=(const DiskReserve&) = delete;

  // 0 when `bytes` past the file's current end are reserved and within the file-size limit;
  // otherwise the errno saying why not (ENOSPC, EFBIG, EDQUOT, ...).
  int reserve(std::uint64_t bytes);
  // The same for the file open as `fd`.
  static int room(int fd, std::uint64_t bytes);
  // Returns the blocks reserved past the file's end (after the file is closed).
  void release();

 private:
  int fd_ = -1;
};

}  // namespace twolayer
