#include "core/notes/notes_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/notes/note_names.h"
#include "core/os_error.h"

namespace quillet::notes {
namespace {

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

// Consecutive notes of one folder in walk order (a sub-folder between two notes ends a run).
struct Run {
  int folder = -1;  // a descriptor of the folder, owned by the run until its times are read
  std::vector<std::string> names;  // on disk
  std::vector<std::string> ids;
  std::vector<std::uint64_t> modified;
  std::vector<bool> known;  // modified already read during the walk
};

// Reading each note's modification time is most of a scan's cost, and the reads are independent
// of the walk: runs of notes are handed to a few threads as the walk finds them, so the times are
// read while the walk goes on. Each waiting run holds its folder open; past this many the walk
// waits, so a library of any size stays well inside the process's descriptor limit.
constexpr std::size_t kMaxOpenRuns = 128;
constexpr std::size_t kNotesPerThread = 128;  // one more reader for every this many notes found
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kRunLength = 256;  // long runs are split so the readers share a big folder

void read_times(Run& run) {
  for (std::size_t i = 0; i < run.names.size(); ++i) {
    struct stat info {};
    if (!run.known[i] &&
        fstatat(run.folder, run.names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      run.modified[i] = modified_ms(info);
    }
  }
  close(run.folder);
  run.folder = -1;
}

class TimeReaders {
 public:
  ~TimeReaders() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void submit(Run* run, std::size_t notes_so_far) {
    const std::size_t wanted =
        std::min<std::size_t>(1 + notes_so_far / kNotesPerThread, max_threads_);
    while (threads_.size() < wanted) threads_.emplace_back([this] { work(); });
    if (threads_.empty()) return read_times(*run);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return open_ < kMaxOpenRuns; });
    ++open_;
    queue_.push_back(run);
    lock.unlock();
    work_.notify_one();
  }

  void wait_all() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return open_ == 0; });
  }

 private:
  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Run* run = queue_.front();
      queue_.pop_front();
      lock.unlock();
      read_times(*run);
      lock.lock();
      --open_;
      lock.unlock();
      done_.notify_all();
    }
  }

  const unsigned max_threads_ =
      std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Run*> queue_;
  std::size_t open_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Walker {
 public:
  bool walk(int folder_fd, const std::string& prefix, std::size_t depth);
  void finish();  // waits for the times and writes the notes

  std::string notes = "{\"notes\":[";  // becomes the whole answer
  std::string groups = "[";
  Error error;

 private:
  bool list(int folder_fd, std::vector<Entry>& entries);
  void add_group(std::string_view path);
  void end_run(Run*& run);

  std::vector<std::unique_ptr<Run>> runs_;
  std::size_t found_ = 0;
  TimeReaders readers_;  // declared last: joined before the runs it reads go away
};

void Walker::end_run(Run*& run) {
  if (!run) return;
  readers_.submit(run, found_);
  run = nullptr;
}

void Walker::finish() {
  readers_.wait_all();
  std::size_t size = notes.size() + groups.size() + 32;
  for (const auto& run : runs_) {
    for (const auto& id : run->ids)
      size += id.size() + 40;  // {"id":"…","modified":…}, a few escapes
  }
  notes.reserve(size);
  for (const auto& run : runs_) {
    for (std::size_t i = 0; i < run->ids.size(); ++i) {
      if (notes.back() != '[') notes += ',';
      notes += "{\"id\":";
      append_json_string(notes, run->ids[i]);
      notes += ",\"modified\":";
      notes += std::to_string(run->modified[i]);
      notes += '}';
    }
  }
}

bool Walker::list(int folder_fd, std::vector<Entry>& entries) {
  auto read = read_folder(folder_fd, [&](const char* name, unsigned char type) {
    if (name[0] != '.') entries.push_back({name, type});  // hidden ones left out, "." and ".." too
  });
  if (!read) error = std::move(read.error);
  return read.ok;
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
  if (reopen < 0) return error = os_failure(errno), false;
  Run* run = nullptr;  // the run being filled; handed to the readers when it ends
  struct Closer {
    Walker& walker;
    Run*& run;
    int fd;
    ~Closer() {
      walker.end_run(run);
      close(fd);
    }
  } closer{*this, run, reopen};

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
        return error = os_failure(errno), false;
      }
      have_info = true;
      type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
    }

    if (type == DT_REG) {
      if (path.size() < kNoteSuffix.size() || path.compare(path.size() - 3, 3, kNoteSuffix) != 0)
        continue;
      path.resize(path.size() - kNoteSuffix.size());
      if (run && run->ids.size() >= kRunLength) end_run(run);
      if (!run) {
        const int copy = fcntl(reopen, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return error = os_failure(errno), false;
        runs_.push_back(std::make_unique<Run>());
        run = runs_.back().get();
        run->folder = copy;
      }
      run->names.push_back(entry.name);
      run->ids.push_back(std::move(path));
      run->modified.push_back(have_info ? modified_ms(info) : 0);
      run->known.push_back(have_info);
      ++found_;
    } else if (type == DT_DIR) {
      if (depth >= kMaxGroupDepth) continue;
      end_run(run);
      add_group(path);
      const int child =
          openat(reopen, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        return error = os_failure(errno), false;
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

Result<> read_folder(int fd,
                     const std::function<void(const char* name, unsigned char type)>& each) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), &closedir);
  if (!dir) {
    const int e = errno;
    close(fd);
    return os_failure(e);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) {
      if (errno != 0) return os_failure(errno);
      return {};
    }
    each(entry->d_name, entry->d_type);
  }
}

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
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        out += escape;
    }
  }
  out += '"';
}

Result<std::string> scan_notes_folder(const std::string& root) {
  if (root.empty()) return error_text("unknown path");
  if (g_mkdir_with_parents(root.c_str(), 0777) != 0) return os_failure(errno);
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  Walker walker;
  if (!walker.walk(fd, "", 0)) return walker.error;
  walker.finish();
  walker.notes += "],\"groups\":";
  walker.notes += walker.groups;
  walker.notes += "]}";
  return std::move(walker.notes);
}

}  // namespace quillet::notes
