#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bridge/event_hub.h"
#include "core/bridge/file_scope.h"
#include "core/notes/note_files.h"
#include "core/os_error.h"
#include "core/result.h"

namespace quillet::shell {

struct AppInfo {
  std::string name, version, identifier;
};

// The folders that `path|resolve_directory` names and that the file scopes are made of.
struct Folders {
  std::string home, document, app_config, app_data, app_local_data, app_cache, app_log;
  std::string notes;  // "Quillet" in the documents folder
};

// What the shell operations need of the windowing side; implemented with GTK, faked in tests.
// Every call acts on the calling window only.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // hide, show, set_focus, is_visible, title, inner_size, … (all operations without arguments).
  virtual Outcome window_operation(const std::string& window, std::string_view operation) = 0;
  virtual Outcome set_theme(const std::string& window, const std::optional<std::string>& theme) = 0;
  virtual Outcome set_zoom(const std::string& window, double factor) = 0;
  virtual Outcome open_url(const std::string& url) = 0;
  // Opens a file with the default application for its content type: never a program itself.
  virtual Outcome open_with_default(const std::string& path, const std::string& content_type) = 0;
  virtual Outcome reveal_item(const std::string& path) = 0;
  // The deep-link URLs the app was started with, or null.
  virtual json start_urls() = 0;
};

// The updater and the app's restart, which the running app supplies; without them these
// operations answer "not available". `check` and `install` run on a worker thread (they wait on
// the network), `restart` on the main thread.
class AppUpdates {
 public:
  virtual ~AppUpdates() = default;
  virtual Outcome check() = 0;
  virtual Outcome install() = 0;
  virtual Outcome restart() = 0;
};

class ShellOperations;

// One call of a shell operation, as its body sees it.
struct ShellCall {
  const std::string& window;
  const std::string& name;
  const json& args;
};

// A shell operation: its name, the windows that may call it (a set of bits: main 1, quick 2,
// preview 4) and its body. The grants are read from these entries.
struct ShellOperationSpec {
  std::string_view name;
  unsigned windows;
  Outcome (*body)(ShellOperations&, const ShellCall&);
  // Runs on the task workers rather than the main thread: it waits on the network.
  bool on_worker = false;
};

// The entry of a name, exact and case-sensitive; nothing for a name outside the table.
const ShellOperationSpec* find_shell_operation(std::string_view name);

// The shell operations that pages call as "group|operation": checked against the calling
// window's grants, arguments read, paths held to their scopes, then carried out.
class ShellOperations {
 public:
  ShellOperations(AppInfo app, Folders folders, ShellHost& host, EventHub& events);

  Outcome call(const std::string& window, const std::string& name, const json& args);

  const FileScope& file_scope() const { return files_; }

  // Set once at start-up, before any page calls.
  void set_updates(AppUpdates* updates) { updates_ = updates; }

  // A file to read by URL instead of through "fs|read_file": the same grant and folders for the
  // calling window, then the file opened. A relative path is an attachment (".files/" and one
  // plain name, no symbolic link), read with the grant of "attachments|read". On success the
  // descriptor (a regular file's, not blocking) is the caller's to close.
  struct OpenedFile {
    int fd = -1;
    std::uint64_t size = 0;
    enum class Refusal { None, NotAllowed, NotFound, TooLarge, Failed } refusal = Refusal::None;
    std::string error;  // the failure text, as "fs|read_file" would answer it
  };
  OpenedFile open_for_reading(const std::string& window, std::string_view path) const;

  // Writes bytes that came as a request's body instead of as Base64 in "fs|write_file": the same
  // grant, folders and answers. Runs where file operations run.
  Outcome write_bytes(const std::string& window, std::string_view path,
                      std::string_view bytes) const;

  static constexpr double kMinZoom = 0.1, kMaxZoom = 10.0;

  // Every operation with its windows and body.
  static std::span<const ShellOperationSpec> table();

 private:
  enum class Fs {
    Exists,
    Mkdir,
    ReadTextFile,
    ReadFile,
    WriteTextFile,
    WriteFile,
    ReadDir,
    Remove
  };
  enum class Note {
    Read,
    Write,
    RenameNote,
    TrashNote,
    CreateGroup,
    RenameGroup,
    TrashGroup,
    ListTrash,
    Restore
  };
  enum class Event { Listen, Unlisten, Emit, EmitTo };

  Outcome resolve_directory(const ShellCall& c);
  Outcome set_theme(const ShellCall& c);
  Outcome set_zoom(const ShellCall& c);
  Outcome fs(Fs operation, const ShellCall& c);
  Outcome fs_rename(const ShellCall& c);
  Outcome open_url(const ShellCall& c);
  Outcome open_path(const ShellCall& c);
  Outcome read_attachment(const ShellCall& c);
  Outcome create_attachment(const ShellCall& c);
  Outcome reveal_item(const ShellCall& c);
  Outcome event(Event operation, const ShellCall& c);
  Outcome notes(Note operation, const ShellCall& c);
  Outcome note_body(Note operation, const ShellCall& c);
  Outcome updates(Outcome (AppUpdates::*operation)());

  AppInfo app_;
  Folders folders_;
  FileScope files_;
  notes::NotesFolder notes_;
  ShellHost& host_;
  EventHub& events_;
  AppUpdates* updates_ = nullptr;
};

}  // namespace quillet::shell
