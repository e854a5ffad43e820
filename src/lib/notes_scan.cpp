#include "lib/notes_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "lib/note_names.h"
#include "shell/shell_ops.h"

namespace quillet::notes {
namespace {

using shell::os_error;

// Milliseconds since 1970, truncated; 0 for a time before 1970 or one that does not fit.
std::uint64_t modified_ms(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  if (seconds > UINT64_MAX / 1000 - 1) return 0;
  return seconds * 1000 + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
}

struct Entry {
  std::string name;
  unsigned char type;
};

class Walker {
 public:
  bool walk(int folder_fd, const std::string& prefix, std::size_t depth);

  std::string notes = "[";
  std::string groups = "[";
  std::string error;

 private:
  bool list(int folder_fd, std::vector<Entry>& entries);
  void add_note(std::string_view id, std::uint64_t modified);
  void add_group(std::string_view path);
};

bool Walker::list(int folder_fd, std::vector<Entry>& entries) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(folder_fd), &closedir);
  if (!dir) {
    error = os_error(errno);
    close(folder_fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) {
      if (errno != 0) return error = os_error(errno), false;
      return true;
    }
    if (entry->d_name[0] == '.') continue;  // hidden entries, "." and ".." included
    entries.push_back({entry->d_name, entry->d_type});
  }
}

bool Walker::walk(int folder_fd, const std::string& prefix, std::size_t depth) {
  // Listing first and closing the folder before going down keeps one descriptor open per level
  // at most briefly; the children are opened again by name below a fresh descriptor.
  const int reopen = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<Entry> entries;
  if (!list(folder_fd, entries)) {
    if (reopen >= 0) close(reopen);
    return false;
  }
  if (reopen < 0) return error = os_error(errno), false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{reopen};

  std::unordered_set<std::string_view> exact;  // built when a name needs it
  for (const Entry& entry : entries) {
    if (!g_utf8_validate(entry.name.data(), static_cast<gssize>(entry.name.size()), nullptr)) continue;
    auto nfc = to_nfc(entry.name);
    if (!nfc) continue;
    if (*nfc != entry.name) {
      // The same name in two normal forms: the one in NFC is the one the library addresses.
      if (exact.empty()) {
        for (const Entry& e : entries) exact.insert(e.name);
      }
      if (exact.count(*nfc)) continue;
    }
    const std::string path = prefix.empty() ? *nfc : prefix + "/" + *nfc;

    unsigned char type = entry.type;
    struct stat info {};
    bool have_info = false;
    if (type == DT_UNKNOWN) {
      if (fstatat(reopen, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        return error = os_error(errno), false;
      }
      have_info = true;
      type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
    }

    if (type == DT_REG) {
      if (path.size() < kNoteSuffix.size() || path.compare(path.size() - 3, 3, kNoteSuffix) != 0) continue;
      if (!have_info && fstatat(reopen, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        add_note(std::string_view(path).substr(0, path.size() - 3), 0);
        continue;
      }
      add_note(std::string_view(path).substr(0, path.size() - 3), modified_ms(info));
    } else if (type == DT_DIR) {
      if (depth >= kMaxGroupDepth) continue;
      add_group(path);
      const int child = openat(reopen, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        return error = os_error(errno), false;
      }
      if (!walk(child, path, depth + 1)) return false;
    }
  }
  return true;
}

void Walker::add_note(std::string_view id, std::uint64_t modified) {
  if (notes.size() > 1) notes += ',';
  notes += "{\"id\":";
  append_json_string(notes, id);
  notes += ",\"modified\":";
  notes += std::to_string(modified);
  notes += '}';
}

void Walker::add_group(std::string_view path) {
  if (groups.size() > 1) groups += ',';
  append_json_string(groups, path);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

ScanAnswer scan_notes_folder(const std::string& root) {
  if (root.empty()) return {false, "unknown path"};
  if (g_mkdir_with_parents(root.c_str(), 0777) != 0) return {false, os_error(errno)};
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {false, os_error(errno)};
  Walker walker;
  if (!walker.walk(fd, "", 0)) return {false, walker.error};
  return {true, "{\"notes\":" + walker.notes + "],\"groups\":" + walker.groups + "]}"};
}

}  // namespace quillet::notes
