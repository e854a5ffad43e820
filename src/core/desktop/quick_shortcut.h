#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/hot_key.h"
#include "core/desktop/states.h"
#include "core/desktop/window.h"
#include "core/shared_state.h"

namespace quillet::desktop {

// Makes `accelerator` ("" for none) quick entry's hot key. The new hot key is registered before
// the old one is released, so a refused one leaves the old one working. Answers the parser's or
// the facility's error text, or nothing.
std::optional<std::string> set_quick_shortcut(Shared<QuickShortcut>& state, HotKeys& hot_keys,
                                              std::string_view accelerator);

// Centres, shows and focuses the quick-entry window; each step runs whatever the one before did.
void show_quick_window(WindowLookup& windows);

// A press of quick entry's hot key hides the quick-entry window when it is visible and shows it
// otherwise; releases and other hot keys do nothing. `keep_quick_window` drops a hide that the
// window's focus loss has scheduled: pressing a grabbed key takes the focus away for a moment.
void on_quick_shortcut(Shared<QuickShortcut>& state, WindowLookup& windows,
                       const std::function<void()>& keep_quick_window, const HotKey& key,
                       KeyState key_state);

}  // namespace quillet::desktop
