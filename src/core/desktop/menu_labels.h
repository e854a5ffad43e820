#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::desktop {

// The texts of the app menu and the tray menu in one interface language. The page sends them
// whenever its language changes; until then the Russian texts apply.
struct MenuLabels {
  std::string open, quick, settings, quit, about, services, hide, hide_others, show_all, edit, undo,
      redo, cut, copy, paste, select_all, window, minimize, zoom, fullscreen, whats_new,
      check_updates, uninstall;

  bool operator==(const MenuLabels&) const = default;
};

inline constexpr std::size_t kMenuLabelCount = 23;

// The JSON keys in record order, each with the member it fills.
struct MenuLabelKey {
  std::string_view key;
  std::string MenuLabels::*member;
};
const std::array<MenuLabelKey, kMenuLabelCount>& menu_label_keys();

// The Russian texts.
MenuLabels default_menu_labels();

// Reads the record from an object holding the 23 keys (others are skipped) or from an array of
// exactly 23 strings in record order. Answers the record or why it was refused.
Result<MenuLabels> deserialize_menu_labels(const json& value);

// How a refusal names an unexpected JSON value: null, boolean `true`, integer `5`, …
std::string describe_json_value(const json& value);

}  // namespace quillet::desktop
