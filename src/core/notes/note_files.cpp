#include "core/notes/note_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/notes/notes_scan.h"
#include "core/os_error.h"

namespace quillet::notes {
namespace {

constexpr const char* kNotANote = "not a note file";
constexpr const char* kNotATrashEntry = "not a trash entry";
constexpr const char* kIntoItself = "a group cannot be moved into itself";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kTrashIsLink =
    "the trash folder .trash is a symbolic link; the trash works only with a real folder there";
constexpr const char* kTrashNotAFolder =
    "the trash folder .trash is not a folder; the trash works only with a real folder there";
// Same-second trashings advance the stamp a second at a time; past this many the trash holds
// something odd (or the clock is stuck), and refusing beats looping.
constexpr int kMaxStampAdvance = 100000;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Holds a folder's advisory lock, so that the check before a move and the move itself are one
// step for every writer that takes it (all of this app's windows and processes).
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() { flock(fd_, LOCK_UN); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

std::string version_of(const struct stat& info) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld.%09ld:%lld:%llu",
                static_cast<long long>(info.st_mtim.tv_sec),
                static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_size),
                static_cast<unsigned long long>(info.st_ino));
  return text;
}

// The names in a folder, read through a descriptor of its own so the caller's is untouched.
bool list_names(int folder, std::vector<std::string>& names, std::string& error) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return error = os_error(errno), false;
  return read_folder(
      fd,
      [&](std::string_view name, unsigned char) {
        if (name != "." && name != "..") names.emplace_back(name);
      },
      error);
}

// The name on disk of the entry whose NFC name is `nfc`: the name itself when it exists, else
// an entry whose name normalises to it (as a file saved in another normal form). Nothing when
// there is none; `error` is set when the folder could not be read.
std::optional<std::string> find_entry(int folder, const std::string& nfc, struct stat& info,
                                      std::string& error) {
  if (fstatat(folder, nfc.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return nfc;
  if (errno != ENOENT) return error = os_error(errno), std::nullopt;
  if (std::all_of(nfc.begin(), nfc.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::nullopt;  // an ASCII name has one normal form only
  }
  std::vector<std::string> names;
  if (!list_names(folder, names, error)) return std::nullopt;
  for (auto& name : names) {
    if (to_nfc(name) == nfc && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return name;
  }
  return std::nullopt;
}

// True when an entry of the folder has the same name as `wanted` (letter case and normal form
// aside). Names that are not UTF-8 compare by their bytes.
bool name_in_use(int folder, const std::string& wanted, std::string& error) {
  std::vector<std::string> names;
  if (!list_names(folder, names, error)) return false;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return same_name(n, wanted); });
}

enum class Missing { Fail, Create, Absent };

struct FolderResult {
  Fd fd;
  bool absent = false;  // a folder on the way does not exist (Missing::Absent only)
  std::string error;
};

Fd open_folder_at(int parent, const std::string& name) {
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Why the trash folder could not be opened: the trash is never reached through a symbolic link
// (it would move notes wherever the link points), and "Not a directory" would not say so.
std::string trash_failure(int root, int error) {
  struct stat info {};
  if (fstatat(root, std::string(kTrashFolder).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    return kTrashIsLink;
  }
  if (error == ENOTDIR) return kTrashNotAFolder;
  return os_error(error);
}

// Opens root/parts[0]/…/parts[count-1], each folder found by its NFC name, none through a
// symbolic link. `missing` says what a folder that does not exist means.
FolderResult open_folder(const std::string& root, const std::vector<std::string>& parts,
                         std::size_t count, Missing missing) {
  FolderResult out;
  if (missing == Missing::Create && g_mkdir_with_parents(root.c_str(), 0777) != 0) {
    return out.error = os_error(errno), std::move(out);
  }
  out.fd = Fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.fd.valid()) {
    if (errno == ENOENT && missing == Missing::Absent) return out.absent = true, std::move(out);
    return out.error = os_error(errno), std::move(out);
  }
  for (std::size_t i = 0; i < count; ++i) {
    struct stat info {};
    auto name = find_entry(out.fd.get(), parts[i], info, out.error);
    if (!out.error.empty()) return out.fd.reset(), std::move(out);
    if (!name) {
      if (missing == Missing::Absent) return out.fd.reset(), out.absent = true, std::move(out);
      if (missing == Missing::Fail)
        return out.fd.reset(), out.error = os_error(ENOENT), std::move(out);
      if (has_hidden_characters(parts[i]))
        return out.fd.reset(), out.error = kHiddenCharacters, std::move(out);
      if (mkdirat(out.fd.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
        return out.fd.reset(), out.error = os_error(errno), std::move(out);
      }
      name = parts[i];
    }
    Fd next = open_folder_at(out.fd.get(), *name);
    if (!next.valid()) return out.fd.reset(), out.error = os_error(errno), std::move(out);
    out.fd = std::move(next);
  }
  return out;
}

// rename without replacing: EEXIST when the target exists. Where the file system has no
// no-replace rename, a file is linked under its new name (which cannot replace) and unlinked
// under the old one; a folder is moved after a check, under the caller's folder lock.
int rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                      bool is_folder) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (!is_folder) {
    if (linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
    if (unlinkat(from_dir, from.c_str(), 0) != 0) {
      const int error = errno;
      unlinkat(to_dir, to.c_str(), 0);
      return error;
    }
    return 0;
  }
  struct stat info {};
  if (fstatat(to_dir, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string random_token() {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    const guint32 a = g_random_int(), b = g_random_int();
    std::memcpy(bytes, &a, 4);
    std::memcpy(bytes + 4, &b, 4);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

// A hidden name, so the scan never lists it, and one of its own per write, so two writers of one
// note never share it. A name too long to carry the suffix gets a short one.
std::string temporary_name(const std::string& name) {
  const std::string token = random_token();
  std::string tmp = "." + name + "." + token + ".tmp";
  if (tmp.size() > NAME_MAX) tmp = ".quillet-" + token + ".tmp";
  return tmp;
}

}  // namespace

NotesFolder::NotesFolder(std::string root) : root_(std::move(root)) {}

Outcome NotesFolder::read_note(std::string_view id) const {
  auto parts = note_id_parts(id);
  if (!parts) return failure(kInvalidId);
  FolderResult folder = open_folder(root_, *parts, parts->size() - 1, Missing::Absent);
  if (folder.absent) return success(nullptr);
  if (!folder.error.empty()) return failure(folder.error);
  struct stat info {};
  std::string error;
  auto name = find_entry(folder.fd.get(), parts->back() + std::string(kNoteSuffix), info, error);
  if (!error.empty()) return failure(error);
  if (!name) return success(nullptr);

  // O_NONBLOCK: a named pipe under a note's name must not hang the host.
  Fd file(openat(folder.fd.get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return errno == ENOENT ? success(nullptr) : failure(os_error(errno));
  // A program that rewrites the file in place can change it while it is read: read again until
  // the version before and after agree.
  for (int attempt = 0;; ++attempt) {
    struct stat before {
    }, after{};
    if (fstat(file.get(), &before) != 0) return failure(os_error(errno));
    if (!S_ISREG(before.st_mode)) return failure(kNotANote);
    std::string text;
    if (before.st_size > 0) text.reserve(static_cast<std::size_t>(before.st_size));
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
      const ssize_t n = pread(file.get(), buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure(os_error(errno));
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    if (fstat(file.get(), &after) != 0) return failure(os_error(errno));
    const std::string version = version_of(after);
    if (version != version_of(before) && attempt < 5) continue;
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return failure(kNotUtf8);
    return success(json{{"text", std::move(text)}, {"version", version}});
  }
}

Outcome NotesFolder::write_note(std::string_view id, std::string_view text,
                                const WriteCheck& check) const {
  auto parts = note_id_parts(id);
  if (!parts) return failure(kInvalidId);
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return failure(kNotUtf8);
  if (has_hidden_characters(parts->back())) {
    // Only a note that exists already (made by another program) may keep such a name.
    FolderResult there = open_folder(root_, *parts, parts->size() - 1, Missing::Absent);
    struct stat info {};
    std::string error;
    if (there.absent || !there.error.empty() ||
        !find_entry(there.fd.get(), parts->back() + std::string(kNoteSuffix), info, error)) {
      return failure(kHiddenCharacters);
    }
  }
  FolderResult folder = open_folder(root_, *parts, parts->size() - 1, Missing::Create);
  if (!folder.error.empty()) return failure(folder.error);
  const int dir = folder.fd.get();
  const std::string wanted = parts->back() + std::string(kNoteSuffix);

  struct stat existing {};
  std::string error;
  const std::optional<std::string> found = find_entry(dir, wanted, existing, error);
  if (!error.empty()) return failure(error);
  // A note saved under another normal form keeps its name on disk: no second file beside it.
  const std::string target = found.value_or(wanted);

  const std::string tmp = temporary_name(target);
  Fd file(openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return failure(os_error(errno));
  struct Cleanup {
    int dir;
    const std::string& name;
    bool armed = true;
    ~Cleanup() {
      if (armed) unlinkat(dir, name.c_str(), 0);
    }
  } cleanup{dir, tmp};

  // The new file keeps the permissions of the one it replaces (a note made private stays so).
  if (found && S_ISREG(existing.st_mode) && fchmod(file.get(), existing.st_mode & 07777) != 0) {
    return failure(os_error(errno));
  }
  if (!write_all(file.get(), text) || fsync(file.get()) != 0) return failure(os_error(errno));
  struct stat written {};
  if (fstat(file.get(), &written) != 0) return failure(os_error(errno));
  if (close(file.release()) != 0) return failure(os_error(errno));

  {
    FolderLock lock(dir);
    if (check.mode == WriteCheck::Mode::New) {
      // Only the note's own file counts here (in any normal form): a name that differs in letter
      // case is another file on this system, and the Inbox must still be creatable beside it.
      struct stat there {};
      if (find_entry(dir, wanted, there, error))
        return failure(name_taken(Kind::Note, parts->back()));
      if (!error.empty()) return failure(error);
      if (const int e = rename_no_replace(dir, tmp, dir, wanted, false); e != 0) {
        return failure(e == EEXIST ? name_taken(Kind::Note, parts->back()) : os_error(e));
      }
    } else {
      if (check.mode == WriteCheck::Mode::Seen) {
        struct stat current {};
        if (fstatat(dir, target.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
            version_of(current) != check.version) {
          return failure(kMovedOn);
        }
      }
      if (renameat(dir, tmp.c_str(), dir, target.c_str()) != 0) return failure(os_error(errno));
    }
    cleanup.armed = false;
  }
  // The move is in the folder's entries; without this a crash could bring back the old note.
  fsync(dir);
  return success(json{{"version", version_of(written)}});
}

Outcome NotesFolder::rename_note(std::string_view from, std::string_view to) const {
  return rename_entry(Kind::Note, from, to);
}

Outcome NotesFolder::rename_group(std::string_view from, std::string_view to) const {
  return rename_entry(Kind::Group, from, to);
}

Outcome NotesFolder::rename_entry(Kind kind, std::string_view from, std::string_view to) const {
  const bool note = kind == Kind::Note;
  auto source_parts = note ? note_id_parts(from) : group_path_parts(from);
  auto target_parts = note ? note_id_parts(to) : group_path_parts(to);
  if (!source_parts || !target_parts) return failure(note ? kInvalidId : kInvalidGroup);
  const std::string suffix = note ? std::string(kNoteSuffix) : std::string();
  if (!note && target_parts->size() > source_parts->size() &&
      std::equal(source_parts->begin(), source_parts->end(), target_parts->begin(),
                 [](const std::string& a, const std::string& b) { return same_name(a, b); })) {
    return failure(kIntoItself);
  }

  FolderResult source_folder =
      open_folder(root_, *source_parts, source_parts->size() - 1, Missing::Fail);
  if (!source_folder.error.empty()) return failure(source_folder.error);
  struct stat info {};
  std::string error;
  auto source = find_entry(source_folder.fd.get(), source_parts->back() + suffix, info, error);
  if (!error.empty()) return failure(error);
  if (!source) return failure(os_error(ENOENT));
  if (note && !S_ISREG(info.st_mode)) return failure(kNotANote);
  if (!note && !S_ISDIR(info.st_mode)) return failure(os_error(ENOTDIR));

  const bool same_parent =
      source_parts->size() == target_parts->size() &&
      std::equal(source_parts->begin(), source_parts->end() - 1, target_parts->begin());
  // A change of letter case (or none) is the entry's own name, not a clash.
  const bool own_name = same_parent && same_name(source_parts->back(), target_parts->back());
  const std::string target = target_parts->back() + suffix;
  if (has_hidden_characters(target_parts->back()) && target_parts->back() != source_parts->back())
    return failure(kHiddenCharacters);
  if (own_name && *source == target) return success();

  FolderResult target_folder =
      open_folder(root_, *target_parts, target_parts->size() - 1, Missing::Create);
  if (!target_folder.error.empty()) return failure(target_folder.error);
  FolderLock lock(target_folder.fd.get());
  if (!own_name) {
    if (name_in_use(target_folder.fd.get(), target, error))
      return failure(name_taken(kind, target_parts->back()));
    if (!error.empty()) return failure(error);
  }
  int e = rename_no_replace(source_folder.fd.get(), *source, target_folder.fd.get(), target, !note);
  if (e == EEXIST && own_name) {
    // A file system that ignores letter case finds the entry itself under its new name.
    struct stat there {};
    if (fstatat(target_folder.fd.get(), target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_ino == info.st_ino && there.st_dev == info.st_dev) {
      e = renameat(source_folder.fd.get(), source->c_str(), target_folder.fd.get(),
                   target.c_str()) == 0
              ? 0
              : errno;
    }
  }
  if (e == EEXIST || e == ENOTEMPTY) return failure(name_taken(kind, target_parts->back()));
  if (e == EINVAL && !note) return failure(kIntoItself);
  if (e != 0) return failure(os_error(e));
  return success();
}

Outcome NotesFolder::trash_note(std::string_view id) const { return trash_entry(Kind::Note, id); }

Outcome NotesFolder::trash_group(std::string_view path) const {
  return trash_entry(Kind::Group, path);
}

Outcome NotesFolder::trash_entry(Kind kind, std::string_view id) const {
  const bool note = kind == Kind::Note;
  auto parts = note ? note_id_parts(id) : group_path_parts(id);
  if (!parts) return failure(note ? kInvalidId : kInvalidGroup);
  FolderResult folder = open_folder(root_, *parts, parts->size() - 1, Missing::Fail);
  if (!folder.error.empty()) return failure(folder.error);
  struct stat info {};
  std::string error;
  auto source = find_entry(folder.fd.get(), parts->back() + (note ? std::string(kNoteSuffix) : ""),
                           info, error);
  if (!error.empty()) return failure(error);
  if (!source) return failure(os_error(ENOENT));
  if (note && !S_ISREG(info.st_mode)) return failure(kNotANote);
  if (!note && !S_ISDIR(info.st_mode)) return failure(os_error(ENOTDIR));

  FolderResult root = open_folder(root_, {}, 0, Missing::Create);
  if (!root.error.empty()) return failure(root.error);
  const std::string trash_folder(kTrashFolder);
  if (mkdirat(root.fd.get(), trash_folder.c_str(), 0777) != 0 && errno != EEXIST)
    return failure(os_error(errno));
  Fd trash = open_folder_at(root.fd.get(), trash_folder);
  if (!trash.valid()) return failure(trash_failure(root.fd.get(), errno));

  // Moving over an entry trashed earlier in the same second would destroy it: the stamp
  // advances a second at a time until the name is free.
  const std::time_t at = now();
  for (int advance = 0; advance < kMaxStampAdvance; ++advance) {
    const std::string name = trash_name(parts->back(), kind, at + advance);
    const int e = rename_no_replace(folder.fd.get(), *source, trash.get(), name, !note);
    if (e == 0) return success();
    if (e != EEXIST && e != ENOTEMPTY) return failure(os_error(e));
  }
  return failure(os_error(EEXIST));
}

Outcome NotesFolder::create_group(std::string_view path) const {
  auto parts = group_path_parts(path);
  if (!parts) return failure(kInvalidGroup);
  if (has_hidden_characters(parts->back())) return failure(kHiddenCharacters);
  FolderResult parent = open_folder(root_, *parts, parts->size() - 1, Missing::Create);
  if (!parent.error.empty()) return failure(parent.error);
  FolderLock lock(parent.fd.get());
  std::string error;
  if (name_in_use(parent.fd.get(), parts->back(), error))
    return failure(name_taken(Kind::Group, parts->back()));
  if (!error.empty()) return failure(error);
  if (mkdirat(parent.fd.get(), parts->back().c_str(), 0777) != 0) {
    return failure(errno == EEXIST ? name_taken(Kind::Group, parts->back()) : os_error(errno));
  }
  return success();
}

Outcome NotesFolder::list_trash() const {
  json entries = json::array();
  FolderResult root = open_folder(root_, {}, 0, Missing::Absent);
  if (root.absent) return success(std::move(entries));
  if (!root.error.empty()) return failure(root.error);
  Fd trash = open_folder_at(root.fd.get(), std::string(kTrashFolder));
  if (!trash.valid()) {
    return errno == ENOENT ? success(std::move(entries))
                           : failure(trash_failure(root.fd.get(), errno));
  }

  std::vector<std::string> names;
  std::string error;
  if (!list_names(trash.get(), names, error)) return failure(error);
  std::vector<TrashEntry> found;
  for (const auto& name : names) {
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) continue;
    struct stat info {};
    if (fstatat(trash.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone meanwhile
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    if (auto entry = parse_trash_name(name, S_ISDIR(info.st_mode)))
      found.push_back(std::move(*entry));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TrashEntry& a, const TrashEntry& b) { return a.deleted > b.deleted; });
  for (auto& entry : found) {
    entries.push_back({{"key", entry.key},
                       {"name", entry.name},
                       {"kind", kind_word(entry.kind)},
                       {"deleted", entry.deleted}});
  }
  return success(std::move(entries));
}

Outcome NotesFolder::restore(std::string_view key, std::string_view name) const {
  if (key.empty() || key == "." || key == ".." || key.find('/') != std::string_view::npos ||
      key.find('\0') != std::string_view::npos) {
    return failure(kNotATrashEntry);
  }
  auto parts = note_id_parts(name);
  if (!parts || parts->size() != 1) return failure(kInvalidId);
  FolderResult root = open_folder(root_, {}, 0, Missing::Create);
  if (!root.error.empty()) return failure(root.error);
  Fd trash = open_folder_at(root.fd.get(), std::string(kTrashFolder));
  if (!trash.valid())
    return failure(errno == ENOENT ? kNotATrashEntry : trash_failure(root.fd.get(), errno));
  const std::string entry(key);
  struct stat info {};
  if (fstatat(trash.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return failure(errno == ENOENT ? kNotATrashEntry : os_error(errno));
  }
  const bool folder = S_ISDIR(info.st_mode);
  const auto trashed = parse_trash_name(entry, folder);
  if ((!folder && !S_ISREG(info.st_mode)) || !trashed) return failure(kNotATrashEntry);
  if (has_hidden_characters(parts->front()) && parts->front() != trashed->name)
    return failure(kHiddenCharacters);
  const Kind kind = folder ? Kind::Group : Kind::Note;
  const std::string target = parts->front() + (folder ? "" : std::string(kNoteSuffix));

  FolderLock lock(root.fd.get());
  std::string error;
  if (name_in_use(root.fd.get(), target, error)) return failure(name_taken(kind, parts->front()));
  if (!error.empty()) return failure(error);
  const int e = rename_no_replace(trash.get(), entry, root.fd.get(), target, folder);
  if (e == EEXIST || e == ENOTEMPTY) return failure(name_taken(kind, parts->front()));
  if (e != 0) return failure(os_error(e));
  return success();
}

}  // namespace quillet::notes
