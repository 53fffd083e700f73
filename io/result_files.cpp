#include "io/result_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/run_lock.hpp"
#include "io/units.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

// What a name refers to: an existing file's device and inode, or the resolved path where a file
// would be created; and in both cases the name the file has once every link is followed.
struct Identity {
  bool exists = false;
  bool character_device = false;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path resolved;

  bool same_as(const Identity& other) const {
    if (character_device || other.character_device || exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : resolved == other.resolved;
  }
};

Identity of_status(const struct stat& info) {
  Identity id;
  id.exists = true;
  id.character_device = S_ISCHR(info.st_mode);
  id.device = info.st_dev;
  id.inode = info.st_ino;
  return id;
}

// The folder of `p` with its links followed, and the name in it.
fs::path resolved_name(const fs::path& p) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  return ((ec ? p.parent_path() : folder) / p.filename()).lexically_normal();
}

// An existing file is named by its canonical path; for one that does not exist yet, where creating
// it would put it: a dangling symbolic link is followed to its target, as creating the file through
// it would.
Identity identify(const std::string& path) {
  fs::path p = fs::absolute(path);
  constexpr int kMaxLinks = 40;  // as the system's own limit on a path's symbolic links
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) {
      Identity id = of_status(info);
      std::error_code ec;
      const fs::path real = fs::canonical(p, ec);
      id.resolved = ec ? resolved_name(p) : real;
      return id;
    }
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  Identity id;
  id.resolved = resolved_name(p);
  return id;
}

std::optional<Identity> console_identity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return of_status(info);
}

// The one pair that may name one file: the restart file, read whole before step 1, and the state
// this run saves, which replaces it after that (a run continued in place).
bool may_share(FileUse a, FileUse b) {
  const auto continued_by = [](FileUse x, FileUse y) {
    return x == FileUse::continued && (y == FileUse::replaced || y == FileUse::temporary);
  };
  return continued_by(a, b) || continued_by(b, a);
}

// Whether the file `id` takes a name of the checkpoints of `family` (a numbered RunFile).
bool among_checkpoints(const Identity& id, const Identity& family) {
  return !id.character_device && id.resolved.parent_path() == family.resolved.parent_path() &&
         is_checkpoint_name(id.resolved.filename().string(), family.resolved.filename().string());
}

bool one_file(const RunFile& a, const Identity& ia, const RunFile& b, const Identity& ib) {
  if (may_share(a.use, b.use)) return false;
  if (a.numbered) return among_checkpoints(ib, ia);
  if (b.numbered) return among_checkpoints(ia, ib);
  return ia.same_as(ib);
}

std::string described(const RunFile& file) {
  return file.name + " (" + path_text(file.numbered ? file.path + ".<step>" : file.path) + ")";
}

}  // namespace

bool is_checkpoint_name(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  std::string_view step = std::string_view(name).substr(base.size() + 1);
  if (step.ends_with(".tmp")) step.remove_suffix(4);
  return !step.empty() && std::all_of(step.begin(), step.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<RunFile> run_files(const RunSettings& settings) {
  std::vector<RunFile> files;
  if (settings.restart.empty()) {
    files.push_back({"the deck, unit 10", unit_path(10), FileUse::read});
    if (!settings.initial.empty()) files.push_back({"the initial state", settings.initial, FileUse::read});
  } else {
    files.push_back({"the restart file", settings.restart, FileUse::continued});
  }
  if (settings.text) {
    files.push_back({"unit 11", unit_path(11), FileUse::written});
    files.push_back({"unit 16", unit_path(16), FileUse::written});
  }
  if (settings.energy) files.push_back({"unit 12", unit_path(12), FileUse::written});
  if (settings.budget) files.push_back({"unit 13", unit_path(13), FileUse::written});
  if (!settings.probes.empty() && settings.points_y == 1) files.push_back({"unit 17", unit_path(17), FileUse::written});
  if (!settings.netcdf.empty()) files.push_back({"the NetCDF file", settings.netcdf, FileUse::written});
  if (!settings.save_state.empty()) {
    files.push_back({"the state file", settings.save_state, FileUse::replaced});
    files.push_back({"the state file's temporary", settings.save_state + ".tmp", FileUse::temporary});
    if (settings.save_every > 0)
      files.push_back({"the checkpoints", settings.save_state, FileUse::replaced, true});
  }
  files.push_back({"the run's manifest", settings.manifest, FileUse::replaced});
  files.push_back({"the manifest's temporary", settings.manifest + ".tmp", FileUse::temporary});
  return files;
}

void check_distinct(const std::vector<RunFile>& files) {
  std::vector<Identity> ids;
  for (const RunFile& file : files) ids.push_back(identify(file.path));
  // The lock files (io/run_lock.hpp) are written, truncated and removed by the run too.
  for (std::size_t a = 0; a < files.size(); ++a) {
    const std::string name = ids[a].resolved.filename().string();
    if (name.starts_with('.') && name.ends_with(kLockFileName))
      throw RunError(described(files[a]) + " has the name of a lock file of the runs (" + kLockFileName +
                     "); it needs a file of its own");
  }
  for (std::size_t a = 0; a < files.size(); ++a)
    for (std::size_t b = a + 1; b < files.size(); ++b)
      if (one_file(files[a], ids[a], files[b], ids[b]))
        throw RunError(described(files[a]) + " and " + described(files[b]) +
                       " are the same file; each needs a file of its own");
  const std::pair<int, const char*> consoles[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, console] : consoles) {
    const std::optional<Identity> id = console_identity(fd);
    if (!id) continue;
    for (std::size_t a = 0; a < files.size(); ++a)
      if (files[a].use != FileUse::read && files[a].use != FileUse::continued && !files[a].numbered &&
          id->same_as(ids[a]))
        throw RunError(described(files[a]) + " is also the program's " + console +
                       "; the console lines would mix with its records");
  }
}

}  // namespace twolayer
