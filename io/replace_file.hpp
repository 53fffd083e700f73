#pragma once
// Files written whole under a name (the state file and the checkpoints): the bytes go to NAME.tmp
// beside it, are flushed to the disk, the temporary is renamed over the name and the folder is
// flushed, so that a crash or a power cut at any moment leaves the old file or the new one under
// the name, never a part of one or an empty file.
//
// Only a name that is free or holds a regular file is replaced, and the same holds for its
// temporary: a device node, a FIFO, a socket, a folder or a symbolic link under either name is
// never replaced or written through (renaming over /dev/null would replace the system's device
// with a regular file; writing through a link would reach a file the run does not own).

#include <cstddef>
#include <string>
#include <vector>

#include "io/result_files.hpp"

namespace twolayer {

// What a file of this mode is, "a FIFO", "a folder", ..., or nullptr for a regular file. Does not
// allocate.
const char* file_kind(unsigned mode);

// What the existing file at `path` is when it may not be replaced ("a symbolic link", "a
// character device", ...), or nullptr when the name is free or holds a regular file. Does not
// allocate.
const char* unreplaceable_kind(const char* path);

// Before a run: for each file the run replaces (io/result_files.hpp), its folder exists and can
// take new files, and the name, its temporary and, for the checkpoints, every name of theirs that
// exists already may be replaced. Throws RunError naming the file and the reason.
void check_replace_targets(const std::vector<RunFile>& files);

class FileReplacer {
 public:
  // Room for the names of paths up to `longest_path` bytes, so that replace() does not allocate.
  explicit FileReplacer(std::size_t longest_path);

  // Writes `size` bytes of `data` as the file at `path` by way of path.tmp. Throws RunError
  // "cannot write <what> <path>: <reason>" when any step fails or the name may not be replaced;
  // the temporary is then removed and the name keeps what it held.
  void replace(const char* path, const char* data, std::size_t size, const char* what);

 private:
  std::string temporary_, folder_;
};

}  // namespace twolayer
