#pragma once

#include <string>
#include <vector>

#include "lib/outcome.h"

namespace quillet::desktop {

// The global quick-entry hot key: Super+Shift+Space until the user picks another.
struct QuickShortcut {
  std::vector<std::string> modifiers{"Super", "Shift"};
  std::string key = "Space";
};

// The menu labels (null until the notes window sends them: the Russian defaults apply) and
// the tray menu's items.
struct TrayState {
  json labels;
  std::vector<std::string> items;
};

// The last payload given to the preview window, or null.
struct PreviewState {
  json payload;
};

}  // namespace quillet::desktop
