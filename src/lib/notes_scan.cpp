#include "lib/notes_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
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

// A note found by the walk whose modification time is still to be read.
struct PendingNote {
  std::size_t folder;  // index into the open folders
  std::string name;    // on disk
  std::string id;
  std::uint64_t modified = 0;
  bool known = false;  // modified already read during the walk
};

// Reading each note's modification time is most of a scan's cost, and the reads are independent:
// the walk lists folders in order and keeps the folders that hold notes open, and the times are
// then read by a few threads at once. Past this many open folders the batch is finished first,
// so a library of any size stays well inside the process's descriptor limit.
constexpr std::size_t kMaxOpenFolders = 256;
constexpr std::size_t kNotesPerThread = 512;
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kChunk = 64;

class Walker {
 public:
  ~Walker() { close_folders(); }
  bool walk(int folder_fd, const std::string& prefix, std::size_t depth);
  void finish();  // reads the pending times and writes the pending notes

  std::string notes = "[";
  std::string groups = "[";
  std::string error;

 private:
  bool list(int folder_fd, std::vector<Entry>& entries);
  void add_group(std::string_view path);
  void close_folders();

  std::vector<int> folders_;
  std::vector<PendingNote> pending_;
  std::size_t batch_ = 0;  // raised by every finish, which closes the open folders
};

void Walker::close_folders() {
  for (int fd : folders_) close(fd);
  folders_.clear();
}

void Walker::finish() {
  const std::size_t count = pending_.size();
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      {count / kNotesPerThread, std::max(1u, std::thread::hardware_concurrency()), std::size_t{kMaxThreads}}));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(kChunk);
      if (begin >= count) return;
      for (std::size_t i = begin; i < std::min(count, begin + kChunk); ++i) {
        PendingNote& note = pending_[i];
        struct stat info {};
        if (!note.known && fstatat(folders_[note.folder], note.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
          note.modified = modified_ms(info);
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (auto& helper : helpers) helper.join();

  notes.reserve(notes.size() + pending_.size() * 48);
  for (const PendingNote& note : pending_) {
    if (notes.size() > 1) notes += ',';
    notes += "{\"id\":";
    append_json_string(notes, note.id);
    notes += ",\"modified\":";
    notes += std::to_string(note.modified);
    notes += '}';
  }
  pending_.clear();
  close_folders();
  ++batch_;
}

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
  // The listing consumes its descriptor; a second one stays for reading entries and opening
  // sub-folders by name below this folder.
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
  // A copy of the descriptor joins the open folders with the folder's first note of each batch.
  std::size_t kept_batch = SIZE_MAX, kept = 0;

  pending_.reserve(pending_.size() + entries.size());
  std::unordered_set<std::string_view> exact;  // built when a name needs it
  for (const Entry& entry : entries) {
    std::string path;
    path.reserve(prefix.size() + 1 + entry.name.size());
    if (!prefix.empty()) path.append(prefix).push_back('/');
    if (surely_nfc(entry.name)) {
      path += entry.name;
    } else {
      auto nfc = to_nfc(entry.name);
      if (!nfc) continue;  // not UTF-8: no id could ever address it
      if (*nfc != entry.name) {
        // The same name in two normal forms: the one in NFC is the one the library addresses.
        if (exact.empty()) {
          for (const Entry& e : entries) exact.insert(e.name);
        }
        if (exact.count(*nfc)) continue;
      }
      path += *nfc;
    }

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
      path.resize(path.size() - kNoteSuffix.size());
      if (!have_info && kept_batch != batch_) {
        if (const int copy = fcntl(reopen, F_DUPFD_CLOEXEC, 0); copy >= 0) {
          folders_.push_back(copy);
          kept = folders_.size() - 1;
          kept_batch = batch_;
        }
      }
      if (!have_info && kept_batch != batch_) {
        // No descriptor to spare: read the time here.
        have_info = fstatat(reopen, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        pending_.push_back({0, {}, std::move(path), have_info ? modified_ms(info) : 0, true});
        continue;
      }
      pending_.push_back({kept, entry.name, std::move(path), have_info ? modified_ms(info) : 0, have_info});
    } else if (type == DT_DIR) {
      if (depth >= kMaxGroupDepth) continue;
      add_group(path);
      if (folders_.size() >= kMaxOpenFolders) finish();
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

void Walker::add_group(std::string_view path) {
  if (groups.size() > 1) groups += ',';
  append_json_string(groups, path);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Names rarely hold anything to escape: copy whole runs, escape one character at a time.
  while (!text.empty()) {
    const auto plain = std::find_if(text.begin(), text.end(), [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    out.append(text.begin(), plain);
    text.remove_prefix(static_cast<std::size_t>(plain - text.begin()));
    if (text.empty()) break;
    const char c = text.front();
    text.remove_prefix(1);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        out += escape;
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
  walker.finish();
  return {true, "{\"notes\":" + walker.notes + "],\"groups\":" + walker.groups + "]}"};
}

}  // namespace quillet::notes
