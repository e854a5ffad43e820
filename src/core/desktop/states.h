#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/desktop/hot_key.h"
#include "core/desktop/menu_labels.h"
#include "core/result.h"

namespace quillet::desktop {

// The hot key that quick entry takes to be registered with the system, or none.
struct QuickShortcut {
  std::optional<HotKey> hot_key = default_quick_hot_key();
};

// The menu labels (the Russian ones until the notes window sends its own) and the ids of the
// tray menu's text items, empty until the tray is built.
struct TrayState {
  MenuLabels labels = default_menu_labels();
  std::vector<std::string> items;
};

// The last payload given to the preview window, or null.
struct PreviewState {
  json payload;
};

}  // namespace quillet::desktop
