/*
 * Connects the preview commands to the desktop layer; both work on the one PreviewState kept in
 * the app's shared states.
 */
#include "core/desktop/preview.h"
#include "desktop/gtk_window.h"
#include "lib/events.h"
#include "lib/host_commands.h"

namespace quillet {

Outcome HostCommands::show_preview(const Call&, const json& payload) {
  return desktop::show_preview(desktop::gtk_windows(), app_.states->get<desktop::PreviewState>(),
                               payload, [](const json& p) {
                                 // emit_event only queues the event for the main thread, so
                                 // success here does not mean it was delivered.
                                 emit_event("preview-open", p, std::string(desktop::kPreview));
                                 return Result<>();
                               });
}

Outcome HostCommands::preview_payload(const Call&) {
  return desktop::preview_payload(app_.states->get<desktop::PreviewState>());
}

}  // namespace quillet
