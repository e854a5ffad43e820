#include "desktop/quick_entry.h"

namespace quillet::desktop {

std::optional<std::string> register_quick_shortcut(App&) { return std::nullopt; }
void on_quick_shortcut(App&) {}

}  // namespace quillet::desktop
