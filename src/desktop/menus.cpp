#include "desktop/menus.h"

namespace quillet::desktop {

json default_menu_labels() { return nullptr; }
std::optional<std::string> build_app_menu(App&, const json&) { return std::nullopt; }
std::optional<std::string> build_tray_menu(App&) { return std::nullopt; }
void on_app_menu_event(App&, const std::string&) {}

}  // namespace quillet::desktop
