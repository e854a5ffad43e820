#include "desktop/quick_entry.h"

#include "core/desktop/quick_shortcut.h"
#include "desktop/gtk_window.h"
#include "desktop/x11_hotkey.h"

namespace quillet::desktop {
namespace {

// The hot key facility, created on first use: the handler needs the running app. It is never
// destroyed: static destructors run after the display may be gone, and the X server drops the
// grabs with the connection anyway.
X11HotKeys& hot_keys(App& app) {
  static X11HotKeys* keys = nullptr;
  if (!keys) {
    keys = new X11HotKeys([&app](const HotKey& key, KeyState state) {
      on_quick_shortcut(
          app.states->get<QuickShortcut>(), gtk_windows(), [] { keep_window_open(kQuick); }, key,
          state);
    });
  }
  return *keys;
}

}  // namespace

std::optional<std::string> register_quick_shortcut(App& app) {
  const HotKey initial = default_quick_hot_key();
  if (std::string error = hot_keys(app).add(initial); !error.empty()) return error;
  return std::nullopt;
}

std::optional<std::string> change_quick_shortcut(App& app, std::string_view accelerator) {
  return set_quick_shortcut(app.states->get<QuickShortcut>(), hot_keys(app), accelerator);
}

void show_quick_window(App&) { show_quick_window(gtk_windows()); }

}  // namespace quillet::desktop
