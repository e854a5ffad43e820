#pragma once

#include <optional>
#include <string>

#include "lib/app.h"

namespace quillet::desktop {

// The global quick-entry shortcut. Registration failing is not fatal: start-up reports it on
// standard error and goes on. Until the shortcut is built both do nothing.
std::optional<std::string> register_quick_shortcut(App& app);
void on_quick_shortcut(App& app);

}  // namespace quillet::desktop
