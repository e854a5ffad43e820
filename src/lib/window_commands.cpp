#include "core/desktop/placement.h"
#include "desktop/gtk_window.h"
#include "lib/host_commands.h"

namespace quillet {

Outcome HostCommands::window_frame(const Call&) {
  return desktop::window_frame(desktop::gtk_windows());
}

Outcome HostCommands::place_window(const Call& call, const json& place) {
  // Answered later while the window manager takes the window out of full screen or maximized
  // state; the answer given here is then dropped.
  return desktop::place_window(desktop::gtk_windows(), place, call.answer_later)
      .value_or(success());
}

Outcome HostCommands::set_on_top(const Call&, bool on) {
  return desktop::set_on_top(desktop::gtk_windows().find(desktop::kMain),
                             desktop::main_window_desktops(), desktop::spaces_behavior(), on);
}

}  // namespace quillet
