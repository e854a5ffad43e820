#pragma once

#include <string>

#include "core/desktop/spaces.h"
#include "core/desktop/window.h"
#include "lib/app.h"

namespace quillet::desktop {

// The app's windows as GTK shows them, found by label. Main thread only.
WindowLookup& gtk_windows();

// The notes window's desktop side, and the one record of how it spans desktops.
spaces::DesktopWindow* main_window_desktops();
spaces::SpacesBehavior& spaces_behavior();

// Set-up step once the windows exist: the quick-entry and preview windows hide when they lose
// the focus, and quick entry works on these windows.
void install_window_events(App& app);

// Drops a hide that a focus loss of the window has scheduled. The quick-entry shortcut calls it:
// the key grab behind the shortcut takes the focus away for a moment.
void keep_window_open(const std::string& label);

}  // namespace quillet::desktop
