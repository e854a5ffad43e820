#pragma once

#include <gio/gio.h>

#include <memory>

#include "core/bridge/commands.h"
#include "lib/app.h"

namespace quillet {

namespace google {
class CallbackListeners;
}

// The bodies of the app's commands in the running app. Each module overrides its commands here
// as it lands; the rest answer "not available".
class HostCommands : public CommandBodies {
 public:
  explicit HostCommands(App& app);
  ~HostCommands() override;
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;

  // At quit, on the main thread: speech sessions on the network end at once and the sign-in
  // listener closes, so nothing a command started keeps the process.
  void shutdown();

  Outcome scan_notes(const Call&) override;
  Outcome store_get(const Call&, const std::string& key, bool secret) override;
  Outcome store_set(const Call&, const std::string& key, const std::optional<std::string>& value,
                    bool secret) override;
  Outcome google_listen(const Call&, const std::string& title, const std::string& text) override;
  Outcome set_quick_shortcut(const Call&, const std::string& accelerator) override;
  Outcome voice_start(const Call&, const std::string& language, bool keep_pcm) override;
  Outcome voice_stop(const Call&) override;
  Outcome voice_cancel(const Call&) override;
  Outcome show_preview(const Call&, const json& payload) override;
  Outcome preview_payload(const Call&) override;
  Outcome window_frame(const Call&) override;
  Outcome place_window(const Call&, const json& place) override;
  Outcome set_on_top(const Call&, bool on) override;
  Outcome set_menu_labels(const Call&, const desktop::MenuLabels& labels) override;
  Outcome set_file_chooser_labels(const Call&, const desktop::FileChooserLabels& labels) override;
  Outcome set_tray_visible(const Call&, bool visible) override;
  Outcome uninstall_app(const Call&, bool keep_data) override;
  Outcome finish_uninstall(const Call&) override;
  Outcome cloud_stt(const Call&, const CloudSttArgs& args) override;
  Outcome read_clipboard_image(const Call&) override;

 protected:
  App& app_;
  // Cancelled at quit.
  GCancellable* quitting_;
  // Made by the first sign-in; served on the main context.
  std::unique_ptr<google::CallbackListeners> sign_in_;
};

}  // namespace quillet
