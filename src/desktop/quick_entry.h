#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace quillet::desktop {

// Set-up step: registers the initial quick-entry hot key with the system. Its failure is the
// text for standard error; the app goes on without a working hot key until the user picks one.
std::optional<std::string> register_quick_shortcut(App& app);

// The body of `set_quick_shortcut`: the parser's or the system's refusal, or nothing.
std::optional<std::string> change_quick_shortcut(App& app, std::string_view accelerator);

// Centres, shows and focuses the quick-entry window (the tray's item; no toggle).
void show_quick_window(App& app);

}  // namespace quillet::desktop
