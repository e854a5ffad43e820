#pragma once

#include <cstdint>
#include <optional>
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
  virtual Outcome open_path(const std::string& path) = 0;
  virtual Outcome reveal_item(const std::string& path) = 0;
  // The deep-link URLs the app was started with, or null.
  virtual json start_urls() = 0;
};

// The shell operations that pages call as "group|operation": checked against the calling
// window's grants, arguments read, paths held to their scopes, then carried out.
class ShellOperations {
 public:
  ShellOperations(AppInfo app, Folders folders, ShellHost& host, EventHub& events);

  Outcome call(const std::string& window, const std::string& name, const json& args);

  const FileScope& file_scope() const { return files_; }

  // A file to read by URL instead of through "fs|read_file": the same grant and folders for the
  // calling window, then the file opened. On success the descriptor (a regular file's, not
  // blocking) is the caller's to close.
  struct OpenedFile {
    int fd = -1;
    std::uint64_t size = 0;
    enum class Refusal { None, NotAllowed, NotFound, Failed } refusal = Refusal::None;
    std::string error;  // the failure text, as "fs|read_file" would answer it
  };
  OpenedFile open_for_reading(const std::string& window, std::string_view path) const;

  static constexpr double kMinZoom = 0.1, kMaxZoom = 10.0;

 private:
  Outcome fs(const std::string& operation, const std::string& name, const json& args);
  Outcome opener(const std::string& operation, const std::string& name, const json& args);
  Outcome event(const std::string& window, const std::string& operation, const std::string& name,
                const json& args);
  Outcome notes(const std::string& operation, const std::string& name, const json& args);

  AppInfo app_;
  Folders folders_;
  FileScope files_;
  FileScope attachments_;  // what may be opened with the default application
  notes::NotesFolder notes_;
  ShellHost& host_;
  EventHub& events_;
};

// Strict standard base64 (with padding); nothing for any other text.
std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace quillet::shell
