#pragma once

#include <optional>
#include <string>

#include "core/desktop/menus.h"
#include "lib/app.h"

namespace quillet::desktop {

// The app menu on GTK: a menu bar model set on the application, its items app actions.
class GtkAppMenu : public AppMenu {
 public:
  explicit GtkAppMenu(App& app) : app_(app) {}
  Result<> set(const MenuLabels& labels) override;

 private:
  App& app_;
};

// The set-up steps: the app menu from the stored labels, and the tray.
std::optional<std::string> build_app_menu(App& app);
std::optional<std::string> build_tray_menu(App& app);

// The bodies of `set_menu_labels` and `set_tray_visible`.
Result<> change_menu_labels(App& app, const MenuLabels& labels);
Result<> change_tray_visible(App& app, bool visible);

// The menus' own items, routed to the windows and the notes window's page.
MenuActions menu_actions(App& app);
void on_app_menu_event(App& app, const std::string& item_id);

}  // namespace quillet::desktop
