#pragma once

#include "core/desktop/menus.h"
#include "lib/app.h"

namespace quillet::desktop {

// The tray icon as a StatusNotifierItem on the session bus, its menu exported with dbusmenu.
// It registers with the StatusNotifierWatcher whenever one appears (a panel that starts or
// restarts); without a session bus or a watcher the app simply runs without a tray.
Tray& status_notifier(App& app);

}  // namespace quillet::desktop
