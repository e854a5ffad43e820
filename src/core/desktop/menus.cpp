/*
 * Passes labels and visibility on to the tray and the app menu, and turns chosen item ids into
 * MenuActions calls. build_tray_menu records the item ids in the shared state; set_menu_labels
 * later pairs them with tray_texts by index, so ids and texts must keep one order.
 */
#include "core/desktop/menus.h"

namespace quillet::desktop {

std::string menu_text(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  // Going byte by byte is fine for UTF-8, where an underscore byte never occurs inside a longer
  // character. "a_b" becomes "a__b".
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::array<std::string, 5> tray_texts(const MenuLabels& labels) {
  return {labels.open, labels.quick, labels.settings, labels.check_updates, labels.quit};
}

Result<> build_tray_menu(Shared<TrayState>& state, Tray& tray) {
  const MenuLabels labels = state.with([](TrayState& s) {
    s.items.assign(kTrayItemIds.begin(), kTrayItemIds.end());
    return s.labels;
  });
  // The icon is created without the lock held.
  return tray.create(tray_texts(labels));
}

Result<> set_menu_labels(Shared<TrayState>& state, Tray& tray, AppMenu& menu,
                         const MenuLabels& labels) {
  return state.with([&](TrayState& s) -> Result<> {
    const auto texts = tray_texts(labels);
    // With no items recorded the loop does nothing and only the app menu is set.
    for (std::size_t i = 0; i < s.items.size() && i < texts.size(); ++i) {
      if (auto done = tray.set_item_text(s.items[i], texts[i]); !done) return done;
    }
    if (auto done = menu.set(labels); !done) return done;
    s.labels = labels;
    return {};
  });
}

Result<> set_tray_visible(Shared<TrayState>& state, Tray& tray, bool visible) {
  if (tray.exists()) {
    return tray.set_visible(visible);
  }
  // Hiding a tray that does not exist succeeds without building one.
  if (!visible) return {};
  return build_tray_menu(state, tray);
}

void on_app_menu_event(const MenuActions& actions, std::string_view id) {
  const char* event = id == "check-updates" ? "check-updates"
                      : id == "whats-new"   ? "open-whats-new"
                      : id == "uninstall"   ? "uninstall"
                                            : nullptr;
  // Leaves before the window is shown, so a foreign id has no visible effect.
  if (!event) return;
  actions.show_main_window();
  actions.emit_to_main(event);
}

void on_tray_menu_event(const MenuActions& actions, std::string_view id) {
  if (id == "open") {
    actions.show_main_window();
  } else if (id == "quick") {
    actions.show_quick_window();
  } else if (id == "settings") {
    actions.show_main_window();
    actions.emit_to_main("open-settings");
  } else if (id == "tray-check-updates") {
    // The tray's id differs from the app menu's, but both send the same event.
    actions.show_main_window();
    actions.emit_to_main("check-updates");
  } else if (id == "quit") {
    actions.quit();
  }
}

}  // namespace quillet::desktop
