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

#include "core/fd.h"
#include "core/notes/notes_scan.h"
#include "core/os_error.h"
#include "core/random.h"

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
Result<std::vector<std::string>> list_names(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  std::vector<std::string> names;
  auto read = read_folder(fd, [&](std::string_view name, unsigned char) {
    if (name != "." && name != "..") names.emplace_back(name);
  });
  if (!read) return read.error;
  return names;
}

// The name on disk of the entry whose NFC name is `nfc`: the name itself when it exists, else
// an entry whose name normalises to it (as a file saved in another normal form). Nothing when
// there is none; a failure when the folder could not be read.
Result<std::optional<std::string>> find_entry(int folder, const std::string& nfc,
                                              struct stat& info) {
  using Found = std::optional<std::string>;
  if (fstatat(folder, nfc.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return Found(nfc);
  if (errno != ENOENT) return os_failure(errno);
  if (std::all_of(nfc.begin(), nfc.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return Found();  // an ASCII name has one normal form only
  }
  auto names = list_names(folder);
  if (!names) return names.error;
  for (auto& name : names.value) {
    if (to_nfc(name) == nfc && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return Found(name);
  }
  return Found();
}

// True when an entry of the folder has the same name as `wanted` (letter case and normal form
// aside). Names that are not UTF-8 compare by their bytes.
Result<bool> name_in_use(int folder, const std::string& wanted) {
  auto names = list_names(folder);
  if (!names) return names.error;
  return std::any_of(names->begin(), names->end(),
                     [&](const std::string& n) { return same_name(n, wanted); });
}

Error invalid_path(const char* text) { return coded_error("invalid_path", text); }
Error into_itself() { return coded_error("invalid_path", kIntoItself); }
Error not_a_trash_entry() { return coded_error("not_found", kNotATrashEntry); }

// The failure of a move or a creation onto a name in use.
Error taken(Kind kind, std::string_view name) {
  return coded_error("name_taken", name_taken(kind, name),
                     {{"kind", kind_word(kind)}, {"name", std::string(name)}});
}

enum class Missing { Fail, Create, Absent };

Fd open_folder_at(int parent, const std::string& name) {
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Why the trash folder could not be opened: the trash is never reached through a symbolic link
// (it would move notes wherever the link points), and "Not a directory" would not say so.
Error trash_failure(int root, int error) {
  struct stat info {};
  if (fstatat(root, std::string(kTrashFolder).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    return coded_error("invalid_path", kTrashIsLink);
  }
  if (error == ENOTDIR) return coded_error("invalid_path", kTrashNotAFolder);
  return os_failure(error);
}

// Opens root/parts[0]/…/parts[count-1], each folder found by its NFC name, none through a
// symbolic link. `missing` says what a folder that does not exist means; with Missing::Absent
// such a folder gives a descriptor that is not valid.
Result<Fd> open_folder(const std::string& root, const std::vector<std::string>& parts,
                       std::size_t count, Missing missing) {
  if (missing == Missing::Create && g_mkdir_with_parents(root.c_str(), 0777) != 0) {
    return os_failure(errno);
  }
  Fd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT && missing == Missing::Absent) return Fd();
    return os_failure(errno);
  }
  for (std::size_t i = 0; i < count; ++i) {
    struct stat info {};
    auto found = find_entry(fd.get(), parts[i], info);
    if (!found) return found.error;
    std::optional<std::string> name = std::move(found.value);
    if (!name) {
      if (missing == Missing::Absent) return Fd();
      if (missing == Missing::Fail) return os_failure(ENOENT);
      if (has_hidden_characters(parts[i])) return invalid_path(kHiddenCharacters);
      if (mkdirat(fd.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
        return os_failure(errno);
      }
      name = parts[i];
    }
    Fd next = open_folder_at(fd.get(), *name);
    if (!next.valid()) return os_failure(errno);
    fd = std::move(next);
  }
  return fd;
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

// A hidden name, so the scan never lists it, and one of its own per write, so two writers of one
// note never share it. A name too long to carry the suffix gets a short one.
std::string temporary_name(const std::string& name) {
  const std::string token = random_hex(8);
  std::string tmp = "." + name + "." + token + ".tmp";
  if (tmp.size() > NAME_MAX) tmp = ".quillet-" + token + ".tmp";
  return tmp;
}

}  // namespace

Outcome replace_file(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return failure("invalid path");
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return failure(os_error(errno));
  struct stat existing {};
  const bool there = fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (there && !S_ISREG(existing.st_mode)) return failure("not a regular file");
  const std::string tmp = temporary_name(name);
  Fd file(openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 there ? existing.st_mode & 07777 : 0644));
  if (!file.valid()) return failure(os_error(errno));
  bool moved = false;
  const auto written = [&]() -> int {
    if (there && fchmod(file.get(), existing.st_mode & 07777) != 0) return errno;
    if (!write_all(file.get(), bytes) || fsync(file.get()) != 0) return errno;
    if (close(file.release()) != 0) return errno;
    if (renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) return errno;
    moved = true;
    return 0;
  }();
  if (!moved) unlinkat(dir.get(), tmp.c_str(), 0);
  if (written != 0) return failure(os_error(written));
  // The move is in the folder's entries; without this a crash could bring back the old file.
  fsync(dir.get());
  return success();
}

NotesFolder::NotesFolder(std::string root) : root_(std::move(root)) {}

Outcome NotesFolder::read_note(std::string_view id, std::optional<std::string_view> unless) const {
  auto parts = note_id_parts(id);
  if (!parts) return invalid_path(kInvalidId);
  auto folder = open_folder(root_, *parts, parts->size() - 1, Missing::Absent);
  if (!folder) return folder.error;
  if (!folder->valid()) return success(nullptr);
  struct stat info {};
  auto found = find_entry(folder->get(), parts->back() + std::string(kNoteSuffix), info);
  if (!found) return found.error;
  const std::optional<std::string>& name = found.value;
  if (!name) return success(nullptr);

  // O_NONBLOCK: a named pipe under a note's name must not hang the host.
  Fd file(openat(folder->get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return errno == ENOENT ? success(nullptr) : failure(os_failure(errno));
  // A program that rewrites the file in place can change it while it is read: read again until
  // the version before and after agree.
  for (int attempt = 0;; ++attempt) {
    struct stat before {
    }, after{};
    if (fstat(file.get(), &before) != 0) return failure(os_failure(errno));
    if (!S_ISREG(before.st_mode)) return coded_error("not_a_note", kNotANote);
    if (unless && version_of(before) == *unless)
      return success(json{{"version", std::string(*unless)}, {"unchanged", true}});
    std::string text;
    if (before.st_size > 0) text.reserve(static_cast<std::size_t>(before.st_size));
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
      const ssize_t n = pread(file.get(), buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure(os_failure(errno));
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    if (fstat(file.get(), &after) != 0) return failure(os_failure(errno));
    const std::string version = version_of(after);
    if (version != version_of(before) && attempt < 5) continue;
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
      return coded_error("not_utf8", kNotUtf8);
    return success(json{{"text", std::move(text)}, {"version", version}});
  }
}

Outcome NotesFolder::write_note(std::string_view id, std::string_view text,
                                const WriteCheck& check) const {
  auto parts = note_id_parts(id);
  if (!parts) return invalid_path(kInvalidId);
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
    return coded_error("not_utf8", kNotUtf8);
  if (has_hidden_characters(parts->back())) {
    // Only a note that exists already (made by another program) may keep such a name.
    auto there = open_folder(root_, *parts, parts->size() - 1, Missing::Absent);
    struct stat info {};
    if (!there || !there->valid()) return invalid_path(kHiddenCharacters);
    auto found = find_entry(there->get(), parts->back() + std::string(kNoteSuffix), info);
    if (!found || !found.value) return invalid_path(kHiddenCharacters);
  }
  auto folder = open_folder(root_, *parts, parts->size() - 1, Missing::Create);
  if (!folder) return folder.error;
  const int dir = folder->get();
  const std::string wanted = parts->back() + std::string(kNoteSuffix);

  struct stat existing {};
  auto lookup = find_entry(dir, wanted, existing);
  if (!lookup) return lookup.error;
  const std::optional<std::string>& found = lookup.value;
  // A note saved under another normal form keeps its name on disk: no second file beside it.
  const std::string target = found.value_or(wanted);

  const std::string tmp = temporary_name(target);
  Fd file(openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return failure(os_failure(errno));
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
    return failure(os_failure(errno));
  }
  if (!write_all(file.get(), text) || fsync(file.get()) != 0) return failure(os_failure(errno));
  struct stat written {};
  if (fstat(file.get(), &written) != 0) return failure(os_failure(errno));
  if (close(file.release()) != 0) return failure(os_failure(errno));

  {
    FolderLock lock(dir);
    if (check.mode == WriteCheck::Mode::New) {
      // Only the note's own file counts here (in any normal form): a name that differs in letter
      // case is another file on this system, and the Inbox must still be creatable beside it.
      struct stat there {};
      auto there_now = find_entry(dir, wanted, there);
      if (!there_now) return there_now.error;
      if (there_now.value) return taken(Kind::Note, parts->back());
      if (const int e = rename_no_replace(dir, tmp, dir, wanted, false); e != 0) {
        return e == EEXIST ? taken(Kind::Note, parts->back()) : os_failure(e);
      }
    } else {
      if (check.mode == WriteCheck::Mode::Seen) {
        struct stat current {};
        if (fstatat(dir, target.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
            version_of(current) != check.version) {
          return coded_error("changed_on_disk", kMovedOn);
        }
      }
      if (renameat(dir, tmp.c_str(), dir, target.c_str()) != 0) return failure(os_failure(errno));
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
  if (!source_parts || !target_parts) return invalid_path(note ? kInvalidId : kInvalidGroup);
  const std::string suffix = note ? std::string(kNoteSuffix) : std::string();
  if (!note && target_parts->size() > source_parts->size() &&
      std::equal(source_parts->begin(), source_parts->end(), target_parts->begin(),
                 [](const std::string& a, const std::string& b) { return same_name(a, b); })) {
    return into_itself();
  }

  auto source_folder = open_folder(root_, *source_parts, source_parts->size() - 1, Missing::Fail);
  if (!source_folder) return source_folder.error;
  struct stat info {};
  auto found = find_entry(source_folder->get(), source_parts->back() + suffix, info);
  if (!found) return found.error;
  const std::optional<std::string>& source = found.value;
  if (!source) return failure(os_failure(ENOENT));
  if (note && !S_ISREG(info.st_mode)) return coded_error("not_a_note", kNotANote);
  if (!note && !S_ISDIR(info.st_mode)) return failure(os_failure(ENOTDIR));

  const bool same_parent =
      source_parts->size() == target_parts->size() &&
      std::equal(source_parts->begin(), source_parts->end() - 1, target_parts->begin());
  // A change of letter case (or none) is the entry's own name, not a clash.
  const bool own_name = same_parent && same_name(source_parts->back(), target_parts->back());
  const std::string target = target_parts->back() + suffix;
  if (has_hidden_characters(target_parts->back()) && target_parts->back() != source_parts->back())
    return invalid_path(kHiddenCharacters);
  if (own_name && *source == target) return success();

  auto target_folder = open_folder(root_, *target_parts, target_parts->size() - 1, Missing::Create);
  if (!target_folder) return target_folder.error;
  FolderLock lock(target_folder->get());
  if (!own_name) {
    auto in_use = name_in_use(target_folder->get(), target);
    if (!in_use) return in_use.error;
    if (in_use.value) return taken(kind, target_parts->back());
  }
  int e = rename_no_replace(source_folder->get(), *source, target_folder->get(), target, !note);
  if (e == EEXIST && own_name) {
    // A file system that ignores letter case finds the entry itself under its new name.
    struct stat there {};
    if (fstatat(target_folder->get(), target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_ino == info.st_ino && there.st_dev == info.st_dev) {
      e = renameat(source_folder->get(), source->c_str(), target_folder->get(), target.c_str()) == 0
              ? 0
              : errno;
    }
  }
  if (e == EEXIST || e == ENOTEMPTY) return taken(kind, target_parts->back());
  if (e == EINVAL && !note) return into_itself();
  if (e != 0) return failure(os_failure(e));
  return success();
}

Outcome NotesFolder::trash_note(std::string_view id) const { return trash_entry(Kind::Note, id); }

Outcome NotesFolder::trash_group(std::string_view path) const {
  return trash_entry(Kind::Group, path);
}

Outcome NotesFolder::trash_entry(Kind kind, std::string_view id) const {
  const bool note = kind == Kind::Note;
  auto parts = note ? note_id_parts(id) : group_path_parts(id);
  if (!parts) return invalid_path(note ? kInvalidId : kInvalidGroup);
  auto folder = open_folder(root_, *parts, parts->size() - 1, Missing::Fail);
  if (!folder) return folder.error;
  struct stat info {};
  auto found =
      find_entry(folder->get(), parts->back() + (note ? std::string(kNoteSuffix) : ""), info);
  if (!found) return found.error;
  const std::optional<std::string>& source = found.value;
  if (!source) return failure(os_failure(ENOENT));
  if (note && !S_ISREG(info.st_mode)) return coded_error("not_a_note", kNotANote);
  if (!note && !S_ISDIR(info.st_mode)) return failure(os_failure(ENOTDIR));

  auto root = open_folder(root_, {}, 0, Missing::Create);
  if (!root) return root.error;
  const std::string trash_folder(kTrashFolder);
  if (mkdirat(root->get(), trash_folder.c_str(), 0777) != 0 && errno != EEXIST)
    return failure(os_failure(errno));
  Fd trash = open_folder_at(root->get(), trash_folder);
  if (!trash.valid()) return trash_failure(root->get(), errno);

  // Moving over an entry trashed earlier in the same second would destroy it: the stamp
  // advances a second at a time until the name is free.
  const std::time_t at = now();
  for (int advance = 0; advance < kMaxStampAdvance; ++advance) {
    const std::string name = trash_name(parts->back(), kind, at + advance);
    const int e = rename_no_replace(folder->get(), *source, trash.get(), name, !note);
    if (e == 0) return success();
    if (e != EEXIST && e != ENOTEMPTY) return failure(os_failure(e));
  }
  return failure(os_failure(EEXIST));
}

Outcome NotesFolder::create_group(std::string_view path) const {
  auto parts = group_path_parts(path);
  if (!parts) return invalid_path(kInvalidGroup);
  if (has_hidden_characters(parts->back())) return invalid_path(kHiddenCharacters);
  auto parent = open_folder(root_, *parts, parts->size() - 1, Missing::Create);
  if (!parent) return parent.error;
  FolderLock lock(parent->get());
  auto in_use = name_in_use(parent->get(), parts->back());
  if (!in_use) return in_use.error;
  if (in_use.value) return taken(Kind::Group, parts->back());
  if (mkdirat(parent->get(), parts->back().c_str(), 0777) != 0) {
    return errno == EEXIST ? taken(Kind::Group, parts->back()) : os_failure(errno);
  }
  return success();
}

Outcome NotesFolder::list_trash() const {
  json entries = json::array();
  auto root = open_folder(root_, {}, 0, Missing::Absent);
  if (!root) return root.error;
  if (!root->valid()) return success(std::move(entries));
  Fd trash = open_folder_at(root->get(), std::string(kTrashFolder));
  if (!trash.valid()) {
    return errno == ENOENT ? success(std::move(entries))
                           : failure(trash_failure(root->get(), errno));
  }

  auto listed = list_names(trash.get());
  if (!listed) return listed.error;
  const std::vector<std::string>& names = listed.value;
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
    return not_a_trash_entry();
  }
  auto parts = note_id_parts(name);
  if (!parts || parts->size() != 1) return invalid_path(kInvalidId);
  auto root = open_folder(root_, {}, 0, Missing::Create);
  if (!root) return root.error;
  Fd trash = open_folder_at(root->get(), std::string(kTrashFolder));
  if (!trash.valid())
    return errno == ENOENT ? not_a_trash_entry() : trash_failure(root->get(), errno);
  const std::string entry(key);
  struct stat info {};
  if (fstatat(trash.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? not_a_trash_entry() : os_failure(errno);
  }
  const bool folder = S_ISDIR(info.st_mode);
  const auto trashed = parse_trash_name(entry, folder);
  if ((!folder && !S_ISREG(info.st_mode)) || !trashed) return not_a_trash_entry();
  if (has_hidden_characters(parts->front()) && parts->front() != trashed->name)
    return invalid_path(kHiddenCharacters);
  const Kind kind = folder ? Kind::Group : Kind::Note;
  const std::string target = parts->front() + (folder ? "" : std::string(kNoteSuffix));

  FolderLock lock(root->get());
  auto in_use = name_in_use(root->get(), target);
  if (!in_use) return in_use.error;
  if (in_use.value) return taken(kind, parts->front());
  const int e = rename_no_replace(trash.get(), entry, root->get(), target, folder);
  if (e == EEXIST || e == ENOTEMPTY) return taken(kind, parts->front());
  if (e != 0) return failure(os_failure(e));
  return success();
}

}  // namespace quillet::notes
