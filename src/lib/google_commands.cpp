#include "core/google/callback_listener.h"
#include "desktop/windows.h"
#include "lib/events.h"
#include "lib/host_commands.h"
#include "shell/main_thread.h"

namespace quillet {
namespace {

google::CallbackListeners& listeners() {
  static google::CallbackListeners instance;
  return instance;
}

}  // namespace

Outcome HostCommands::google_listen(const Call&, const std::string& title,
                                    const std::string& text) {
  App& app = app_;
  auto port = listeners().listen(
      title, text, [&app](std::uint64_t attempt, const google::GoogleCodePayload& payload) {
        shell::post_to_main([&app, attempt, payload] {
          // A newer sign-in attempt started meanwhile: this result belongs to none.
          if (!listeners().is_current(attempt)) return;
          if (!desktop::find_window(kMainWindow)) return;
          desktop::show_main_window(app);
          emit_event("google-code", google::payload_json(payload));
        });
      });
  if (!port) return failure(port.error);
  return success(*port);
}

}  // namespace quillet
