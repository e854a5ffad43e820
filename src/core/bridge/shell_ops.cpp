/*
 * Carries out the operations a page asks for by name. `call` looks the name up in one table,
 * checks that the calling window's bit is set there and runs the entry's body, which reads its
 * arguments, resolves paths through `files_` or the notes functions, and answers with an Outcome.
 * `open_for_reading` and `write_bytes` move raw bytes outside that route, so they ask the same
 * table for the grant themselves. The folders given at construction bound the file work, while
 * windowing, events and updates are passed on to `host_`, `events_` and `updates_`.
 */
#include "core/bridge/shell_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/args.h"
#include "core/base64.h"
#include "core/bridge/commands.h"
#include "core/bridge/grants.h"
#include "core/bridge/openable_url.h"
#include "core/fd.h"
#include "core/notes/attachments.h"
#include "core/notes/note_files.h"
#include "core/os_error.h"

namespace quillet::shell {

namespace {

// Reads a regular file whole, as raw bytes; an empty file gives an empty string, not a failure.
Result<std::string> read_all(const std::string& path) {
  // O_NONBLOCK: a named pipe must not hang the file thread; it is refused below.
  Fd f(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!f.valid()) return error_text(os_error(errno));
  struct stat info {};
  // The checks look at the open descriptor, not the path, so the file examined is the one read
  // even if the name is replaced in between.
  if (fstat(f.get(), &info) != 0) return error_text(os_error(errno));
  if (S_ISDIR(info.st_mode)) return error_text(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return error_text("not a regular file");
  std::string out;
  // The size is only a hint for the allocation. The loop below reads until the end of the file, so
  // one that grows or shrinks meanwhile is still taken as far as it goes.
  if (info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(f.get(), buffer, sizeof buffer);
    // A signal can interrupt a read before any byte has arrived; that is no failure, and the read
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_text(os_error(errno));
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Generic file calls answer bare failure texts, as the page's file plugin expects. A file is
// replaced whole and flushed to disk (the page's own data files are written this way), never
// truncated in place where a crash or a reader would find it half written.
Outcome write_file(const std::string& path, std::string_view bytes) {
  return notes::replace_file(path, bytes);
}

// Lists the direct entries of a folder with their kinds, without descending into subfolders.
Outcome read_dir(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
  if (!dir) return failure(os_error(errno));
  json entries = json::array();
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // The system returns entries in no fixed order. Sorting makes the answer repeatable; it compares
  // bytes, so "Zebra" comes before "apple".
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    struct stat info {};
    if (lstat((path + "/" + name).c_str(), &info) != 0) continue;  // gone meanwhile
    // The flags come from lstat, which does not follow links: a link to a folder has only
    // isSymlink set, and a pipe or socket has none of the three.
    entries.push_back({{"name", name},
                       {"isDirectory", S_ISDIR(info.st_mode)},
                       {"isFile", S_ISREG(info.st_mode)},
                       {"isSymlink", S_ISLNK(info.st_mode)}});
  }
  return success(std::move(entries));
}

}  // namespace

// `files_` and `notes_` are built from the member `folders_`, since the parameter has been moved
// from by then; `folders_` must therefore be declared before them in the class. The home and
// document folders are left out of the list given to `files_`, although resolve_directory will
// name them.
ShellOperations::ShellOperations(AppInfo app, Folders folders, ShellHost& host, EventHub& events)
    : app_(std::move(app)),
      folders_(std::move(folders)),
      files_({folders_.app_config, folders_.app_data, folders_.app_local_data, folders_.app_cache,
              folders_.app_log, folders_.notes}),
      notes_(folders_.notes),
      host_(host),
      events_(events) {}

namespace {

// One bit for each window, so that a table entry can combine them. kMain | kPreview is 5; testing
// it against kQuick (2) gives 0, a refusal.
enum : unsigned { kMain = 1, kQuick = 2, kPreview = 4, kAll = kMain | kQuick | kPreview };

// An unknown label gets no bit at all, so it matches no entry and is refused every operation.
unsigned window_bit(std::string_view window) {
  if (window == "main") return kMain;
  if (window == "quick") return kQuick;
  if (window == "preview") return kPreview;
  return 0;
}

// Gives "hide" for "window|hide". Without a separator, find returns npos, adding 1 wraps to 0, and
// the whole name comes back.
std::string_view operation_of(std::string_view name) { return name.substr(name.find('|') + 1); }

}  // namespace

// Every shell operation, the windows that may call it and its body. A name is granted only
// through its entry here, so nothing can be granted without a body, and no name reaches a body
// other than its own.
std::span<const ShellOperationSpec> ShellOperations::table() {
  using S = ShellOperations;
  using C = const ShellCall&;
  // The window operations without arguments go to the windowing side by their name.
  constexpr auto window_op = [](S& s, C c) {
    return s.host_.window_operation(c.window, operation_of(c.name));
  };
  // Static storage keeps the entries alive after the return, which the span and the pointers given
  // out by find_shell_operation rely on. The middle column is the whole access rule: widening it
  // opens the operation to another window, on the raw byte routes too where they use that name.
  static constexpr ShellOperationSpec kOperations[] = {
      {"app|version", kAll, [](S& s, C) { return success(s.app_.version); }},
      {"app|name", kAll, [](S& s, C) { return success(s.app_.name); }},
      {"app|identifier", kAll, [](S& s, C) { return success(s.app_.identifier); }},
      {"event|listen", kAll, [](S& s, C c) { return s.event(Event::Listen, c); }},
      {"event|unlisten", kAll, [](S& s, C c) { return s.event(Event::Unlisten, c); }},
      {"event|emit", kAll, [](S& s, C c) { return s.event(Event::Emit, c); }},
      {"event|emit_to", kAll, [](S& s, C c) { return s.event(Event::EmitTo, c); }},
      {"path|resolve_directory", kAll, [](S& s, C c) { return s.resolve_directory(c); }},
      {"window|hide", kAll, window_op},
      {"window|is_visible", kAll, window_op},
      {"window|is_focused", kAll, window_op},
      {"window|is_maximized", kAll, window_op},
      {"window|is_minimized", kAll, window_op},
      {"window|title", kAll, window_op},
      {"window|theme", kAll, window_op},
      {"window|scale_factor", kAll, window_op},
      {"window|inner_size", kAll, window_op},
      {"window|outer_size", kAll, window_op},
      {"window|inner_position", kAll, window_op},
      {"window|outer_position", kAll, window_op},
      {"window|toggle_maximize", kAll, window_op},
      {"window|show", kMain, window_op},
      {"window|set_focus", kMain, window_op},
      {"window|start_dragging", kMain, window_op},
      {"window|grab_keyboard", kMain, window_op},
      {"window|ungrab_keyboard", kMain, window_op},
      {"window|set_theme", kMain | kQuick, [](S& s, C c) { return s.set_theme(c); }},
      {"webview|set_zoom", kMain | kQuick, [](S& s, C c) { return s.set_zoom(c); }},
      {"fs|exists", kMain | kQuick, [](S& s, C c) { return s.fs(Fs::Exists, c); }},
      {"fs|mkdir", kMain | kQuick, [](S& s, C c) { return s.fs(Fs::Mkdir, c); }},
      {"fs|read_text_file", kMain | kQuick, [](S& s, C c) { return s.fs(Fs::ReadTextFile, c); }},
      {"fs|rename", kMain | kQuick, [](S& s, C c) { return s.fs_rename(c); }},
      {"fs|write_text_file", kMain | kQuick, [](S& s, C c) { return s.fs(Fs::WriteTextFile, c); }},
      // Windows that write notes through a temporary file also clear it away when the write
      // fails.
      {"fs|remove", kMain | kQuick, [](S& s, C c) { return s.fs(Fs::Remove, c); }},
      {"notes|read", kMain | kQuick, [](S& s, C c) { return s.notes(Note::Read, c); }},
      {"notes|write", kMain | kQuick, [](S& s, C c) { return s.notes(Note::Write, c); }},
      {"notes|rename_note", kMain, [](S& s, C c) { return s.notes(Note::RenameNote, c); }},
      {"notes|trash_note", kMain, [](S& s, C c) { return s.notes(Note::TrashNote, c); }},
      {"notes|create_group", kMain, [](S& s, C c) { return s.notes(Note::CreateGroup, c); }},
      {"notes|rename_group", kMain, [](S& s, C c) { return s.notes(Note::RenameGroup, c); }},
      {"notes|trash_group", kMain, [](S& s, C c) { return s.notes(Note::TrashGroup, c); }},
      {"notes|list_trash", kMain, [](S& s, C c) { return s.notes(Note::ListTrash, c); }},
      {"notes|restore", kMain, [](S& s, C c) { return s.notes(Note::Restore, c); }},
      // The preview window reads the attachments it shows and nothing else.
      {"fs|read_file", kMain, [](S& s, C c) { return s.fs(Fs::ReadFile, c); }},
      {"attachments|read", kMain | kPreview, [](S& s, C c) { return s.read_attachment(c); }},
      {"attachments|create", kMain, [](S& s, C c) { return s.create_attachment(c); }},
      {"fs|read_dir", kMain, [](S& s, C c) { return s.fs(Fs::ReadDir, c); }},
      {"fs|write_file", kMain, [](S& s, C c) { return s.fs(Fs::WriteFile, c); }},
      {"opener|open_path", kMain | kPreview, [](S& s, C c) { return s.open_path(c); }},
      {"opener|open_url", kMain, [](S& s, C c) { return s.open_url(c); }},
      {"opener|reveal_item", kMain, [](S& s, C c) { return s.reveal_item(c); }},
      {"deep_link|get_current", kMain, [](S& s, C) { return success(s.host_.start_urls()); }},
      {"process|restart", kMain, [](S& s, C) { return s.updates(&AppUpdates::restart); }},
      {"updater|check", kMain, [](S& s, C) { return s.updates(&AppUpdates::check); }, true},
      {"updater|install", kMain, [](S& s, C) { return s.updates(&AppUpdates::install); }, true},
  };
  return kOperations;
}

// Compares whole names, case included, and takes the first match, so a second entry with the same
// name would never be reached. The answer is null for an unknown name.
const ShellOperationSpec* find_shell_operation(std::string_view name) {
  for (const auto& spec : ShellOperations::table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Says only that the name exists; whether a particular window may call it is for is_granted to
// answer.
bool is_shell_operation(std::string_view name) { return find_shell_operation(name) != nullptr; }

// For "quick" and "notes|trash_note" the bits are 2 and 1, which share nothing: refused. For
// "preview" and "attachments|read" they are 4 and 5, which share 4: granted. An unknown name is
// refused as well.
bool is_granted(std::string_view window, std::string_view name) {
  const ShellOperationSpec* spec = find_shell_operation(name);
  return spec && spec->body && (spec->windows & window_bit(window)) != 0;
}

// Bodies do not check grants again, so a call from a page has to enter here. The unknown name is
// tested first to give it a text of its own, apart from that of a known operation the window may
// not use.
Outcome ShellOperations::call(const std::string& window, const std::string& name,
                              const json& args) {
  const ShellOperationSpec* spec = find_shell_operation(name);
  if (!spec) return failure(command_not_found(name));
  if (!is_granted(window, name)) return failure(name + " not allowed");
  return spec->body(*this, ShellCall{window, name, args});
}

// Takes the operation as a member pointer so that the restart, check and install entries share one
// test for a missing updater and one way of reporting failure.
Outcome ShellOperations::updates(Outcome (AppUpdates::*operation)()) {
  if (!updates_) return failure(kNotAvailable);
  Outcome outcome = (updates_->*operation)();
  // Like every generic shell operation, these fail with a bare text.
  if (!outcome) return failure(outcome.error.message);
  return outcome;
}

Outcome ShellOperations::resolve_directory(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto directory = r.text("directory");
  if (r.failed()) return failure(r.refusal());
  // The list holds pointers, so only the folder that matches is copied into the answer. Keys are
  // compared exactly: "appdata" is not "appData" and ends as an unknown directory.
  const std::pair<const char*, const std::string*> known[] = {
      {"document", &folders_.document},  {"appConfig", &folders_.app_config},
      {"appData", &folders_.app_data},   {"appLocalData", &folders_.app_local_data},
      {"appCache", &folders_.app_cache}, {"appLog", &folders_.app_log},
      {"home", &folders_.home},
  };
  for (const auto& [key, folder] : known) {
    if (*directory == key) return success(*folder);
  }
  return failure("unknown directory: " + shown_prefix(*directory));
}

Outcome ShellOperations::set_theme(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto theme = r.optional_text("theme");
  if (r.failed()) return failure(r.refusal());
  // The outer optional is the result of reading the argument, the inner one tells whether a theme
  // was given. An empty inner value skips this test and reaches the host as no theme.
  if (*theme && **theme != "light" && **theme != "dark")
    return failure("unknown theme: " + shown_prefix(**theme));
  return host_.set_theme(c.window, *theme);
}

Outcome ShellOperations::set_zoom(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto factor = r.number("factor");
  if (r.failed()) return failure(r.refusal());
  // Both limits are themselves accepted.
  if (*factor < kMinZoom || *factor > kMaxZoom) return failure("zoom factor out of range");
  return host_.set_zoom(c.window, *factor);
}

Outcome ShellOperations::fs_rename(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto from = r.text("from");
  auto to = r.text("to");
  // The reader remembers a refusal, so several arguments can be read in a row and tested once.
  // That test must come before any of them is dereferenced.
  if (r.failed()) return failure(r.refusal());
  // Both ends are entries: a symbolic link is moved (or replaced) itself, never its target.
  auto source = files_.resolve_entry(*from);
  if (!source) return source.error;
  auto target = files_.resolve_entry(*to);
  if (!target) return target.error;
  // An existing file at the target is replaced without a question. A move to another file system
  // fails with the system's error, as nothing here falls back to copying.
  if (::rename(source->c_str(), target->c_str()) != 0) return failure(os_error(errno));
  return success();
}

// All the single-path file operations share the start: read `path`, resolve it once, then branch.
// Every branch works on `real`, never on the text the page sent, because only the resolved path
// has been checked against the folders.
Outcome ShellOperations::fs(Fs operation, const ShellCall& c) {
  const std::string& name = c.name;
  const json& args = c.args;
  ArgReader r(name, args);
  auto path = r.text("path");
  if (r.failed()) return failure(r.refusal());
  // A removal acts on the entry itself: a symbolic link goes, what it points to stays.
  auto resolved = operation == Fs::Remove ? files_.resolve_entry(*path) : files_.resolve(*path);
  if (!resolved) return resolved.error;
  const std::string& real = *resolved;

  if (operation == Fs::Exists) {
    struct stat info {};
    // Follows links, so one whose target is gone does not count as existing. Any failure of stat,
    // not just a missing entry, answers false instead of an error.
    return success(stat(real.c_str(), &info) == 0);
  }
  if (operation == Fs::Mkdir) {
    bool recursive = false;
    // A missing or null flag means a plain mkdir; any other value has to be a boolean.
    if (args.is_object() && args.contains("recursive") && !args["recursive"].is_null()) {
      auto flag = r.boolean("recursive");
      if (r.failed()) return failure(r.refusal());
      recursive = *flag;
    }
    if (recursive) {
      // The two forms differ for a folder that is already there: this one succeeds, while the
      // plain mkdir below fails. Missing parents are created here and are an error there.
      if (g_mkdir_with_parents(real.c_str(), 0755) != 0) return failure(os_error(errno));
    } else if (mkdir(real.c_str(), 0755) != 0) {
      return failure(os_error(errno));
    }
    return success();
  }
  if (operation == Fs::ReadTextFile) {
    auto bytes = read_all(real);
    if (!bytes) return bytes.error;
    // The text goes into a JSON answer, which has to be UTF-8, so a file with other bytes is
    // refused whole and not patched up. A NUL byte also fails this check.
    if (!g_utf8_validate_len(bytes->data(), bytes->size(), nullptr))
      return failure("stream did not contain valid UTF-8");
    return success(std::move(bytes.value));
  }
  if (operation == Fs::ReadFile) {
    auto bytes = read_all(real);
    if (!bytes) return bytes.error;
    // Base64 turns every 3 bytes into 4 characters, so a 3 MB file becomes 4 MB of answer text.
    return success(encode_base64(*bytes));
  }
  if (operation == Fs::WriteTextFile) {
    // Read only now, so a path outside the folders is reported ahead of missing contents.
    auto contents = r.text("contents");
    if (r.failed()) return failure(r.refusal());
    return write_file(real, *contents);
  }
  if (operation == Fs::WriteFile) {
    auto data = r.text("data");
    if (r.failed()) return failure(r.refusal());
    auto bytes = decode_base64(*data);
    // Decoding ends before anything is written; malformed data leaves the existing file as it was.
    if (!bytes)
      return failure("invalid args `data` for command `" + name + "`: expected base64 text");
    return write_file(real, *bytes);
  }
  if (operation == Fs::ReadDir) return read_dir(real);
  if (operation == Fs::Remove) {
    struct stat info {};
    // Folders are refused here, even empty ones, with the same error on each call. A link to a
    // folder passes, since lstat sees the link, and is unlinked itself. If lstat fails, unlink
    // runs anyway and its error is the one reported.
    if (lstat(real.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return failure(os_error(EISDIR));
    if (unlink(real.c_str()) != 0) return failure(os_error(errno));
    return success();
  }
  return failure(kNotAvailable);  // not reached: every Fs value has its branch above
}

// The first character picks the rule: a path starting with "/" needs the "fs|read_file" grant and
// a place in the folders, any other is an attachment under the notes folder and needs
// "attachments|read". So the preview window can open attachments here but no absolute path. On
// success the descriptor belongs to the caller, who must close it; on refusal it is -1.
ShellOperations::OpenedFile ShellOperations::open_for_reading(const std::string& window,
                                                              std::string_view path) const {
  using Refusal = OpenedFile::Refusal;
  if (!path.starts_with("/")) {
    static constexpr std::string_view kName = "attachments|read";
    if (!is_granted(window, kName))
      return {-1, 0, Refusal::NotAllowed, std::string(kName) + " not allowed"};
    auto opened = notes::open_attachment(folders_.notes, path);
    if (!opened) {
      // The order matters: a missing file is told apart first. Of the rest, a path that
      // attachment_name accepts failed while being opened, and one it does not accept was not
      // permissible to begin with.
      const Refusal refusal = opened.error.code == "not_found" ? Refusal::NotFound
                              : notes::attachment_name(path)   ? Refusal::Failed
                                                               : Refusal::NotAllowed;
      return {-1, 0, refusal, opened.error.message};
    }
    // Streamed to the page, a picture of gigabytes still held its window while it was read.
    if (opened->size > notes::kMaxShownAttachmentBytes)
      return {-1, 0, Refusal::TooLarge, notes::kAttachmentTooLarge};
    // release() takes the descriptor out of its owner, which would otherwise close it on return
    // and leave the caller with a dead number.
    return {opened.value.fd.release(), opened->size, Refusal::None, {}};
  }
  static constexpr std::string_view kName = "fs|read_file";
  if (!is_granted(window, kName))
    return {-1, 0, Refusal::NotAllowed, std::string(kName) + " not allowed"};
  // Unlike the attachment branch, this one sets no limit on the file's size.
  auto resolved = files_.resolve(path);
  if (!resolved) return {-1, 0, Refusal::NotAllowed, resolved.error.message};
  // The path is resolved already, so its last part is no symlink unless it was swapped for one
  // since: refuse that. O_NONBLOCK: a named pipe must not hang the host.
  Fd f(open(resolved->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f.valid()) {
    // Kept at once, because a later call may overwrite errno before both uses below. A link in the
    // last place gives ELOOP, which counts as Failed and not as NotFound.
    const int e = errno;
    return {-1, 0, e == ENOENT ? Refusal::NotFound : Refusal::Failed, os_error(e)};
  }
  // Size and kind are taken from the open descriptor, so they describe the file that is handed
  // over and not whatever the path names by now.
  struct stat info {};
  if (fstat(f.get(), &info) != 0) return {-1, 0, Refusal::Failed, os_error(errno)};
  if (S_ISDIR(info.st_mode)) return {-1, 0, Refusal::Failed, os_error(EISDIR)};
  if (!S_ISREG(info.st_mode)) return {-1, 0, Refusal::Failed, "not a regular file"};
  return {f.release(), static_cast<std::uint64_t>(info.st_size), Refusal::None, {}};
}

// Does the work of "fs|write_file" for bytes that arrive without Base64. It is not reached through
// `call`, so the grant is tested here, before the path is looked at.
Outcome ShellOperations::write_bytes(const std::string& window, std::string_view path,
                                     std::string_view bytes) const {
  static constexpr std::string_view kName = "fs|write_file";
  if (!is_granted(window, kName)) return failure(std::string(kName) + " not allowed");
  auto resolved = files_.resolve(path);
  if (!resolved) return resolved.error;
  return write_file(*resolved, bytes);
}

Outcome ShellOperations::open_url(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto url = r.text("url");
  if (r.failed()) return failure(r.refusal());
  std::string refusal;
  auto checked = openable_url(*url, refusal);
  if (!checked) return failure(refusal);
  // The host gets the rebuilt URL, not the page's text; passing `*url` would bring back the parts
  // the check dropped.
  return host_.open_url(*checked);
}

Outcome ShellOperations::open_path(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto path = r.text("path");
  if (r.failed()) return failure(r.refusal());
  auto file = notes::openable_attachment(folders_.notes, *path);
  // Only a path that openable_attachment accepts gets further, and the host is given the path and
  // content type from that check, not the page's own words.
  if (!file) return file.error;
  return host_.open_with_default(file->path, file->content_type);
}

Outcome ShellOperations::read_attachment(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto path = r.text("path");
  if (r.failed()) return failure(r.refusal());
  auto bytes = notes::read_attachment(folders_.notes, *path);
  // A bare text, as "fs|read_file" answers.
  if (!bytes) return failure(bytes.error.message);
  return success(encode_base64(*bytes));
}

Outcome ShellOperations::create_attachment(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto path = r.text("path");
  auto data = r.text("data");
  if (r.failed()) return failure(r.refusal());
  // Decoded before the notes folder is touched, so malformed data creates no file.
  auto bytes = decode_base64(*data);
  if (!bytes)
    return failure("invalid args `data` for command `" + c.name + "`: expected base64 text");
  return notes::create_attachment(folders_.notes, *path, *bytes);
}

Outcome ShellOperations::reveal_item(const ShellCall& c) {
  ArgReader r(c.name, c.args);
  auto path = r.text("path");
  if (r.failed()) return failure(r.refusal());
  // Resolved as for reading, not as an entry, so for a symbolic link it is the target that is
  // shown.
  auto resolved = files_.resolve(*path);
  if (!resolved) return resolved.error;
  return host_.reveal_item(*resolved);
}

Outcome ShellOperations::notes(Note operation, const ShellCall& c) {
  // Every failure of the note operations carries a code; only a refused argument comes back
  // bare from the reading.
  Outcome out = note_body(operation, c);
  // A code set by the notes functions is kept; only an empty one is filled in.
  if (!out.ok && out.error.code.empty()) out.error.code = "invalid_arguments";
  return out;
}

// Operations that take the same arguments share a case and part ways after reading them. Failures
// from `notes_` are returned as they are, code included.
Outcome ShellOperations::note_body(Note operation, const ShellCall& c) {
  ArgReader r(c.name, c.args);
  switch (operation) {
    case Note::ListTrash:
      return notes_.list_trash();
    case Note::Restore: {
      auto key = r.text("key");
      auto as = r.text("name");
      if (r.failed()) return failure(r.refusal());
      return notes_.restore(*key, *as);
    }
    case Note::RenameNote:
    case Note::RenameGroup: {
      auto from = r.text("from");
      auto to = r.text("to");
      if (r.failed()) return failure(r.refusal());
      return operation == Note::RenameNote ? notes_.rename_note(*from, *to)
                                           : notes_.rename_group(*from, *to);
    }
    case Note::CreateGroup:
    case Note::TrashGroup: {
      auto path = r.text("path");
      if (r.failed()) return failure(r.refusal());
      return operation == Note::CreateGroup ? notes_.create_group(*path)
                                            : notes_.trash_group(*path);
    }
    case Note::Read:
    case Note::TrashNote: {
      auto id = r.text("id");
      if (r.failed()) return failure(r.refusal());
      if (operation == Note::TrashNote) return notes_.trash_note(*id);
      std::optional<std::string> unless;
      // A missing `unless` and a null one mean the same here: no version is passed to read_note.
      if (auto held = c.args.find("unless"); held != c.args.end() && !held->is_null()) {
        auto version = r.text("unless");
        if (r.failed()) return failure(r.refusal());
        unless = *version;
      }
      return notes_.read_note(*id, unless);
    }
    case Note::Write: {
      auto id = r.text("id");
      auto text = r.text("text");
      if (r.failed()) return failure(r.refusal());
      // No `expect`: replace whatever is there. null: the note is new. A version: the one read.
      notes::WriteCheck check;
      // Here missing and null differ, unlike `unless` in the read: leaving `expect` out asks for
      // no check, while null states that no such note exists yet. Treating null as missing would
      // let a new note replace an existing one.
      if (auto expect = c.args.find("expect"); expect != c.args.end()) {
        if (expect->is_null()) {
          check.mode = notes::WriteCheck::Mode::New;
        } else {
          auto version = r.text("expect");
          if (r.failed()) return failure(r.refusal());
          check = {notes::WriteCheck::Mode::Seen, *version};
        }
      }
      return notes_.write_note(*id, *text, check);
    }
  }
  return failure(kNotAvailable);  // not reached: every Note value has its case above
}

// Unlisten returns early because it works by id; the other three share the reading and checking of
// the event name. Emit and EmitTo then differ only in whether `target` is filled.
Outcome ShellOperations::event(Event operation, const ShellCall& c) {
  const std::string& window = c.window;
  const json& args = c.args;
  ArgReader r(c.name, args);
  if (operation == Event::Unlisten) {
    auto event = r.text("event");
    // The id alone selects the listener, yet `event` must still be present as text or the call is
    // refused.
    auto id = r.whole_number("id");
    if (r.failed()) return failure(r.refusal());
    events_.unlisten(window, *id);
    return success();
  }
  std::optional<std::string> target;
  if (operation == Event::EmitTo) {
    auto to = r.text("target");
    if (r.failed()) return failure(r.refusal());
    target = std::move(*to);
  }
  auto event = r.text("event");
  if (r.failed()) return failure(r.refusal());
  if (!EventHub::is_valid_event_name(*event)) return failure("invalid event name");
  if (operation == Event::Listen) {
    auto restrict_to = r.optional_text("target");
    if (r.failed()) return failure(r.refusal());
    // The id returned is what the page files its handler under; an empty result means that the
    // window has reached its limit.
    auto id = events_.listen(window, *event, *restrict_to);
    if (!id) return failure("too many event listeners in this window");
    return success(*id);
  }
  // An event sent without a payload is delivered as null, so listeners still get a value that
  // parses.
  const json payload =
      args.is_object() && args.contains("payload") ? args["payload"] : json(nullptr);
  std::string text = dump_json(payload);
  // The limit applies to the JSON text in bytes, quotes included: the string abc counts as 5. A
  // payload of exactly the limit passes.
  if (text.size() > EventHub::kMaxPayloadBytes) return failure("event payload too large");
  events_.emit(*event, text, target);
  return success();
}

}  // namespace quillet::shell
