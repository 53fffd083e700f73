#include "io/result_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/units.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

// What a name refers to: an existing file's device and inode, or the resolved path where a file
// would be created.
struct Identity {
  bool exists = false;
  bool character_device = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;  // when the file does not exist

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

// A file that does not exist yet: where creating it would put it. A dangling symbolic link is
// followed to its target, as creating the file through it would.
Identity identify(const std::string& path) {
  fs::path p = fs::absolute(path);
  constexpr int kMaxLinks = 40;  // as the system's own limit on a path's symbolic links
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) return of_status(info);
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  Identity id;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  id.resolved = ((ec ? p.parent_path() : folder) / p.filename()).lexically_normal().string();
  return id;
}

std::optional<Identity> console_identity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return of_status(info);
}

std::string described(const RunFile& file) { return file.name + " (" + path_text(file.path) + ")"; }

}  // namespace

std::vector<RunFile> run_files(const RunSettings& settings) {
  std::vector<RunFile> files{{"the deck, unit 10", unit_path(10), false}};
  if (settings.text) {
    files.push_back({"unit 11", unit_path(11), true});
    files.push_back({"unit 16", unit_path(16), true});
  }
  if (settings.energy) files.push_back({"unit 12", unit_path(12), true});
  if (settings.budget) files.push_back({"unit 13", unit_path(13), true});
  if (!settings.probes.empty()) files.push_back({"unit 17", unit_path(17), true});
  if (!settings.netcdf.empty()) files.push_back({"the NetCDF file", settings.netcdf, true});
  files.push_back({"the run's manifest", settings.manifest, true});
  return files;
}

void check_distinct(const std::vector<RunFile>& files) {
  std::vector<Identity> ids;
  for (const RunFile& file : files) ids.push_back(identify(file.path));
  for (std::size_t a = 0; a < files.size(); ++a)
    for (std::size_t b = a + 1; b < files.size(); ++b)
      if (ids[a].same_as(ids[b]))
        throw RunError(described(files[a]) + " and " + described(files[b]) +
                       " are the same file; each needs a file of its own");
  const std::pair<int, const char*> consoles[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, console] : consoles) {
    const std::optional<Identity> id = console_identity(fd);
    if (!id) continue;
    for (std::size_t a = 0; a < files.size(); ++a)
      if (files[a].written && id->same_as(ids[a]))
        throw RunError(described(files[a]) + " is also the program's " + console +
                       "; the console lines would mix with its records");
  }
}

}  // namespace twolayer
