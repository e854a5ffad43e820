#include "core/google/callback_listener.h"
#include "desktop/windows.h"
#include "lib/events.h"
#include "lib/host_commands.h"
#include "shell/main_thread.h"

namespace quillet {

HostCommands::HostCommands(App& app) : app_(app), quitting_(g_cancellable_new()) {}

HostCommands::~HostCommands() {
  sign_in_.reset();
  g_object_unref(quitting_);
}

void HostCommands::shutdown() {
  g_cancellable_cancel(quitting_);
  if (sign_in_) sign_in_->stop();
}

// On the main thread: the listener serves its connections on the main context, and never waits.
Outcome HostCommands::google_listen(const Call&, const std::string& title,
                                    const std::string& text) {
  if (!sign_in_) sign_in_ = std::make_unique<google::CallbackListeners>();
  App& app = app_;
  google::CallbackListeners& listeners = *sign_in_;
  auto port = listeners.listen(
      title, text,
      [&app, &listeners](std::uint64_t attempt, const google::GoogleCodePayload& payload) {
        // A newer sign-in attempt started meanwhile: this result belongs to none.
        if (!listeners.is_current(attempt)) return;
        if (!desktop::find_window(kMainWindow)) return;
        desktop::show_main_window(app);
        emit_event("google-code", google::payload_json(payload));
      });
  if (!port) return failure(port.error);
  return success(*port);
}

}  // namespace quillet
