/*
 * Fills the MenuLabels record from JSON or from built-in texts. One table pairs each JSON key with
 * a pointer to the member it fills, and deserialize_menu_labels uses it by key for objects and by
 * index for arrays. Wrong types are refused with a text that describe_json_value helps to build.
 */
#include "core/desktop/menu_labels.h"

#include <optional>

namespace quillet::desktop {

// The rows must follow the record's member order, because array input is matched by index. A new
// label needs a member, a row, a default text and a higher kMenuLabelCount; raising the count
// without adding a row still compiles but leaves a null member pointer.
const std::array<MenuLabelKey, kMenuLabelCount>& menu_label_keys() {
  static const std::array<MenuLabelKey, kMenuLabelCount> keys{{
      {"open", &MenuLabels::open},
      {"quick", &MenuLabels::quick},
      {"settings", &MenuLabels::settings},
      {"quit", &MenuLabels::quit},
      {"about", &MenuLabels::about},
      {"services", &MenuLabels::services},
      {"hide", &MenuLabels::hide},
      {"hideOthers", &MenuLabels::hide_others},
      {"showAll", &MenuLabels::show_all},
      {"edit", &MenuLabels::edit},
      {"undo", &MenuLabels::undo},
      {"redo", &MenuLabels::redo},
      {"cut", &MenuLabels::cut},
      {"copy", &MenuLabels::copy},
      {"paste", &MenuLabels::paste},
      {"selectAll", &MenuLabels::select_all},
      {"window", &MenuLabels::window},
      {"minimize", &MenuLabels::minimize},
      {"zoom", &MenuLabels::zoom},
      {"fullscreen", &MenuLabels::fullscreen},
      {"whatsNew", &MenuLabels::whats_new},
      {"checkUpdates", &MenuLabels::check_updates},
      {"uninstall", &MenuLabels::uninstall},
  }};
  return keys;
}

// Filled by position, and all members are strings, so two swapped lines would compile and mislabel
// the menus.
MenuLabels default_menu_labels() {
  return MenuLabels{
      "Открыть Quillet",
      "Быстрая запись",
      "Настройки\u2026",
      "Выйти",
      "О программе Quillet",
      "Службы",
      "Скрыть Quillet",
      "Скрыть остальные",
      "Показать все",
      "Правка",
      "Отменить",
      "Повторить",
      "Вырезать",
      "Копировать",
      "Вставить",
      "Выбрать все",
      "Окно",
      "Свернуть",
      "Развернуть",
      "Во весь экран",
      "Что нового\u2026",
      "Проверить обновления\u2026",
      "Удалить Quillet\u2026",
  };
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The JSON library keeps signed and unsigned integers as separate types; both are described
    // alike.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + dump_json(value);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

namespace {

Error type_refusal(const json& value, std::string_view expected) {
  return error_text("invalid type: " + describe_json_value(value) + ", expected " +
                    std::string(expected));
}

Error length_refusal(std::size_t length, std::string_view expected) {
  return error_text("invalid length " + std::to_string(length) + ", expected " +
                    std::string(expected));
}

}  // namespace

Result<MenuLabels> deserialize_menu_labels(const json& value) {
  const auto& keys = menu_label_keys();
  MenuLabels labels;
  if (value.is_object()) {
    // Records which keys were present, so that an empty string counts as a given label and only an
    // absent key is refused.
    std::array<bool, kMenuLabelCount> met{};
    for (const auto& [key, item] : value.items()) {
      for (std::size_t i = 0; i < kMenuLabelCount; ++i) {
        if (keys[i].key != key) continue;
        // Types are checked while reading, before missing keys: an object holding just "open" with
        // 5 is refused for its type.
        if (!item.is_string()) return type_refusal(item, "a string");
        labels.*keys[i].member = item.get<std::string>();
        met[i] = true;
        break;
      }
    }
    // Reports the first gap in table order, so an empty object is refused for `open`.
    for (std::size_t i = 0; i < kMenuLabelCount; ++i) {
      if (!met[i]) return error_text("missing field `" + std::string(keys[i].key) + "`");
    }
    return labels;
  }
  if (value.is_array()) {
    // Looks at no more than the expected number of elements. A wrong type among them is reported
    // before a wrong length; elements beyond them are refused by length alone.
    for (std::size_t i = 0; i < value.size() && i < kMenuLabelCount; ++i) {
      if (!value[i].is_string()) return type_refusal(value[i], "a string");
      labels.*keys[i].member = value[i].get<std::string>();
    }
    if (value.size() < kMenuLabelCount) {
      // The number in this text is written out and must change together with kMenuLabelCount.
      return length_refusal(value.size(), "struct MenuLabels with 23 elements");
    }
    if (value.size() > kMenuLabelCount) {
      return length_refusal(value.size(), "fewer elements in array");
    }
    return labels;
  }
  return type_refusal(value, "struct MenuLabels");
}

}  // namespace quillet::desktop
