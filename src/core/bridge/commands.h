#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/file_chooser_labels.h"
#include "core/desktop/menu_labels.h"
#include "core/result.h"

namespace quillet {

// Answers a call after its body has returned.
using AnswerLater = std::function<void(const Outcome&)>;

// One call of an app command: its name, its arguments object and the label of the calling
// window, which the bridge takes from the web view that received the call.
struct Call {
  std::string name;
  json args;
  std::string window;
  // Set for synchronous calls: a body that must wait for the window system takes the answer
  // function from it (then its own return value is dropped). Until that answer is given, the
  // main-thread calls that arrive later wait their turn, so their answers keep their order.
  // Only the body's own run may take it: taken again it gives the same answer, and taken after
  // the body returned it gives a function that drops its answer. The answer function itself
  // may be kept and called later, from the main thread; dropped unanswered, it answers
  // "the command gave no answer".
  std::function<AnswerLater()> answer_later;
};

struct CloudSttArgs {
  std::string source, name, url, key, model;
  std::uint32_t max_seconds = 0;
  std::vector<std::string> languages;
};

// The bodies of the app's 19 commands, with their arguments already read and the window rule
// already applied. Each answers kNotAvailable until the module that owns it overrides it.
class CommandBodies {
 public:
  virtual ~CommandBodies() = default;
  virtual Outcome scan_notes(const Call&);
  virtual Outcome store_get(const Call&, const std::string& key, bool secret);
  virtual Outcome store_set(const Call&, const std::string& key,
                            const std::optional<std::string>& value, bool secret);
  virtual Outcome google_listen(const Call&, const std::string& title, const std::string& text);
  virtual Outcome voice_start(const Call&, const std::string& language, bool keep_pcm);
  virtual Outcome voice_stop(const Call&);
  virtual Outcome voice_cancel(const Call&);
  virtual Outcome cloud_stt(const Call&, const CloudSttArgs& args);
  virtual Outcome show_preview(const Call&, const json& payload);
  virtual Outcome preview_payload(const Call&);
  virtual Outcome window_frame(const Call&);
  virtual Outcome place_window(const Call&, const json& place);
  virtual Outcome set_on_top(const Call&, bool on);
  virtual Outcome set_menu_labels(const Call&, const desktop::MenuLabels& labels);
  // Run by `set_menu_labels` when its call also carries `fileChooser`, after the menus changed.
  virtual Outcome set_file_chooser_labels(const Call&, const desktop::FileChooserLabels& labels);
  virtual Outcome set_tray_visible(const Call&, bool visible);
  virtual Outcome set_quick_shortcut(const Call&, const std::string& accelerator);
  virtual Outcome uninstall_app(const Call&, bool keep_data);
  virtual Outcome finish_uninstall(const Call&);
  // The picture on the system clipboard as PNG bytes in base64, or null when it holds none.
  virtual Outcome read_clipboard_image(const Call&);
};

// Synchronous commands run on the main thread inside the call; tasks run on the worker pool;
// in-order commands run one at a time in arrival order on the file thread, off the main thread
// (reads and writes of stored values, whose secret ones wait on the keyring over D-Bus, and the
// notes folder's scan, which sees every write the page asked for before it).
enum class Runs { Sync, Task, InOrder };

struct CommandSpec {
  std::string_view name;
  Runs runs;
  // Reads the arguments, applies the window rule and runs the body.
  Outcome (*run)(const Call&, CommandBodies&);
};

std::span<const CommandSpec> command_table();

// Exact, case-sensitive lookup; nothing for a name outside the table.
const CommandSpec* find_command(std::string_view name);

// "Command <name> not found", the name as shown_prefix gives it.
std::string command_not_found(std::string_view name);

// A text a page sent, as a failure quotes it: longer than kShownNameBytes, it is cut there (at a
// character boundary) and ends in "…", so an answer never echoes a page's text at full size.
std::string shown_prefix(std::string_view text);
inline constexpr std::size_t kShownNameBytes = 64;

inline constexpr const char* kMainWindow = "main";

}  // namespace quillet
