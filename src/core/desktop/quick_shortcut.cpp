#include "core/desktop/quick_shortcut.h"

namespace quillet::desktop {

std::optional<std::string> set_quick_shortcut(Shared<QuickShortcut>& state, HotKeys& hot_keys,
                                              std::string_view accelerator) {
  std::optional<HotKey> wanted;
  if (!accelerator.empty()) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed.hot_key) return parsed.error;
    wanted = std::move(parsed.hot_key);
  }
  return state.with([&](QuickShortcut& quick) -> std::optional<std::string> {
    if (wanted == quick.hot_key) return std::nullopt;
    if (wanted) {
      if (std::string error = hot_keys.add(*wanted); !error.empty()) return error;
    }
    // The old hot key may never have been registered (set-up found it taken): its release
    // failing changes nothing for the user.
    if (quick.hot_key) hot_keys.remove(*quick.hot_key);
    quick.hot_key = std::move(wanted);
    return std::nullopt;
  });
}

void show_quick_window(WindowLookup& windows) {
  HostWindow* quick = windows.find(kQuick);
  if (!quick) return;
  quick->center();
  quick->show();
  quick->set_focus();
}

void on_quick_shortcut(Shared<QuickShortcut>& state, WindowLookup& windows,
                       const std::function<void()>& keep_quick_window, const HotKey& key,
                       KeyState key_state) {
  const bool ours = state.with([&](const QuickShortcut& quick) { return quick.hot_key == key; });
  if (!ours || key_state != KeyState::Pressed) return;
  HostWindow* quick = windows.find(kQuick);
  if (!quick) return;
  // Whichever way the press goes, a hide still pending from the grab's focus loss must not
  // follow it: it would close the window just shown, or hide it a second time.
  if (keep_quick_window) keep_quick_window();
  const auto visible = quick->is_visible();
  if (visible && *visible) {
    quick->hide();
  } else {
    show_quick_window(windows);
  }
}

}  // namespace quillet::desktop
