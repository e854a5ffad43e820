#include "core/update/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "core/json_limits.h"
#include "core/os_error.h"

namespace quillet::update {
namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

Error unsafe(std::string what, std::string_view name) {
  return coded_error("unsafe_archive", "update archive: " + what + ": " + std::string(name),
                     {{"entry", std::string(name)}});
}

Error bad_archive(archive* a) {
  const char* text = archive_error_string(a);
  return coded_error("bad_archive", std::string("update archive: ") + (text ? text : "unreadable"));
}

// The "/"-separated parts of a relative name, "." parts dropped; nothing when the name is
// absolute, empty or has a ".." part.
std::optional<std::vector<std::string>> relative_parts(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The links unpacked so far: their names in the tree ("/"-joined parts) and their targets.
using Links = std::map<std::string, std::string>;

// No update of ours has more than a handful; each new one is checked against all of them.
constexpr std::size_t kMaxLinks = 1024;
// As the kernel gives up on a path, so does this.
constexpr int kMaxLinkHops = 40;

std::deque<std::string> path_parts(std::string_view path) {
  std::deque<std::string> parts;
  while (true) {
    const std::size_t slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// Whether `target`, followed from the folder `at` (parts, the app folder first) the way the
// system would follow it, through every link of the tree on the way, stays inside the app
// folder. A chain such as "s -> ." and "esc -> s/s/../.." leaves it though its text does not.
bool resolves_inside(const Links& links, std::vector<std::string> at, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::deque<std::string> rest = path_parts(target);
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.size() <= 1) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    const auto link = links.find(joined(at));
    if (link == links.end()) continue;
    if (++hops > kMaxLinkHops || link->second.empty() || link->second.front() == '/') return false;
    at.pop_back();
    auto more = path_parts(link->second);
    rest.insert(rest.begin(), more.begin(), more.end());
  }
  return true;
}

// Whether every link of the tree still stays inside once `links` holds a new one: a link that
// came earlier may lead out only through one that comes later.
bool all_links_inside(const Links& links) {
  for (const auto& [name, target] : links) {
    std::vector<std::string> at;
    for (auto& part : path_parts(name)) at.push_back(std::move(part));
    at.pop_back();
    if (!resolves_inside(links, std::move(at), target)) return false;
  }
  return true;
}

thread_local int remove_error = 0;

}  // namespace

Result<Unit> unpack_archive(int archive_fd, const std::string& staging_dir,
                            std::string_view top_folder) {
  ReadArchive in(archive_read_new(), &archive_read_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_fd(in.get(), archive_fd, 1 << 16) != ARCHIVE_OK)
    return bad_archive(in.get());
  WriteArchive out(archive_write_disk_new(), &archive_write_free);
  // Every name is made absolute below the staging folder after it was checked, so the
  // library's own refusal of absolute names cannot be asked for; it still refuses to write
  // through any link on the way and any "..". Warnings (a time not set) do not stop it.
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::uint64_t written = 0;
  Links links;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return bad_archive(in.get());
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    const auto parts = relative_parts(name);
    if (!parts) return unsafe("absolute or upward name", name);
    if ((*parts)[0] != top_folder) return unsafe("outside the app folder", name);

    const char* hardlink = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    if (hardlink) {
      const auto target = relative_parts(hardlink);
      if (!target || (*target)[0] != top_folder) return unsafe("link leaving the tree", name);
      archive_entry_copy_hardlink(entry, (staging_dir + "/" + joined(*target)).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || links.size() >= kMaxLinks) return unsafe("link leaving the tree", name);
      links[joined(*parts)] = target;
      if (!all_links_inside(links)) return unsafe("link leaving the tree", name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return unsafe("neither a file, a folder nor a link", name);
    }
    // No set-user or set-group bits come in with an update.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_copy_pathname(entry, (staging_dir + "/" + joined(*parts)).c_str());

    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) return bad_archive(out.get());
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      const int r = archive_read_data_block(in.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) return bad_archive(in.get());
      written += size;
      if (written > kMaxUnpackedBytes) return unsafe("larger than an update can be", name);
      if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
        return bad_archive(out.get());
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return bad_archive(out.get());
  }
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return bad_archive(out.get());
  return Unit{};
}

Result<Unit> exchange_folders(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return os_failure(errno);
  return Unit{};
}

Result<Unit> remove_tree(const std::string& path) {
  remove_error = 0;
  const int status = nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int, struct FTW*) {
        if (::remove(entry) != 0 && remove_error == 0) remove_error = errno;
        return 0;
      },
      32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  if (status != 0) return os_failure(errno);
  if (remove_error != 0) return os_failure(remove_error);
  return Unit{};
}

Result<Unit> check_install_tree(const std::string& folder, std::string_view identifier) {
  std::ifstream file(folder + "/install.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const auto manifest = parse_json_within(text.str(), JsonLimits{1 << 16, 8});
  if (!file || !manifest || !manifest->is_object() || !manifest->contains("identifier") ||
      (*manifest)["identifier"] != identifier) {
    return coded_error("not_an_install", "no install manifest naming " + std::string(identifier));
  }
  struct stat st {};
  const std::string executable = folder + "/" + kExecutableName;
  if (lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    return coded_error("not_an_install", "no executable " + std::string(kExecutableName));
  return Unit{};
}

Result<std::string> own_install_folder(std::string_view executable, std::string_view data_dir,
                                       std::string_view identifier) {
  auto refuse = [](std::string reason) {
    return Error{{}, kNotAvailable, {{"reason", std::move(reason)}}};
  };
  if (data_dir.empty()) return refuse("no data folder");
  const std::string named = std::string(data_dir) + "/" + std::string(identifier) + ".app";
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(named.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return refuse("no install folder");
  const std::string folder = resolved.get();
  if (executable != folder + "/" + kExecutableName) return refuse("not run from the install");
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return refuse("the install folder is not the user's");
  const std::string parent = folder.substr(0, folder.rfind('/'));
  if (access(folder.c_str(), W_OK) != 0 || access(parent.empty() ? "/" : parent.c_str(), W_OK) != 0)
    return refuse("the install folder is not writable");
  if (auto tree = check_install_tree(folder, identifier); !tree) return refuse(tree.error.message);
  return folder;
}

}  // namespace quillet::update
