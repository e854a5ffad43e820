#pragma once

#include <optional>
#include <string>

#include "lib/app.h"

namespace quillet::desktop {

// The app menu and the tray. Start-up calls these; until menus and tray are built they do
// nothing and report no error. An error text ends the start-up.
json default_menu_labels();
std::optional<std::string> build_app_menu(App& app, const json& labels);
std::optional<std::string> build_tray_menu(App& app);
void on_app_menu_event(App& app, const std::string& item_id);

}  // namespace quillet::desktop
