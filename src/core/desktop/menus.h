#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/menu_labels.h"
#include "core/desktop/states.h"
#include "core/desktop/window.h"
#include "core/shared_state.h"

namespace quillet::desktop {

// The ids of the tray menu's text items, top to bottom (a separator stands before "quit").
inline constexpr std::array<std::string_view, 5> kTrayItemIds{"open", "quick", "settings",
                                                              "tray-check-updates", "quit"};
inline constexpr const char* kTrayId = "main-tray";

// A label as the menus take it: underscores doubled, so that each is shown and none marks a
// mnemonic.
std::string menu_text(std::string_view label);

// The tray menu's texts in item order.
std::array<std::string, 5> tray_texts(const MenuLabels& labels);

// The shell's app menu. Main thread only.
class AppMenu {
 public:
  virtual ~AppMenu() = default;
  // Builds the menu from `labels` and makes it the app's menu, or fails with the shell's error.
  virtual Result<> set(const MenuLabels& labels) = 0;
};

// The shell's tray icon and its menu. Main thread only.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual bool exists() = 0;
  // Creates the icon with a menu of `texts` (in the order of kTrayItemIds).
  virtual Result<> create(const std::array<std::string, 5>& texts) = 0;
  virtual Result<> set_item_text(std::string_view id, const std::string& text) = 0;
  virtual Result<> set_visible(bool visible) = 0;
};

// Builds the tray from the stored labels and records its items, or fails with the shell's error.
Result<> build_tray_menu(Shared<TrayState>& state, Tray& tray);

// Relabels the tray's items and replaces the app menu; the labels are stored only when all of it
// worked; otherwise the shell's error.
Result<> set_menu_labels(Shared<TrayState>& state, Tray& tray, AppMenu& menu,
                         const MenuLabels& labels);

// Shows or hides the tray icon, building it on the first show.
Result<> set_tray_visible(Shared<TrayState>& state, Tray& tray, bool visible);

// What the menus' own items do.
struct MenuActions {
  std::function<void()> show_main_window;
  std::function<void()> show_quick_window;
  std::function<void(const std::string& event)> emit_to_main;
  std::function<void()> quit;
};

// The app menu's own items: the notes window first, then the event. Other ids do nothing.
void on_app_menu_event(const MenuActions& actions, std::string_view id);

// The tray menu's items. Other ids do nothing.
void on_tray_menu_event(const MenuActions& actions, std::string_view id);

}  // namespace quillet::desktop
