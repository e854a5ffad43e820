/*
 * Translates between accelerator text, hot keys and X keyboard extension key names.
 * parse_accelerator splits the text at plus signs, looks up each word before the last as a
 * modifier and hands the last one to canonical_code. The spelling that canonical_code returns is
 * the one xkb_key_name accepts, so a parsed key can go straight on to it. Nothing here keeps
 * state: the functions work on their arguments and constant tables.
 */
#include "core/desktop/hot_key.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace quillet::desktop {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Compares the whole word after lowering it, so the table's names must stay in lower case. Spaces
// are not trimmed: "Ctrl " matches nothing.
std::optional<unsigned> modifier_named(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, unsigned>, 11> kWords{{
      {"commandorcontrol", kControl},
      {"cmdorctrl", kControl},
      {"control", kControl},
      {"ctrl", kControl},
      {"shift", kShift},
      {"alt", kAlt},
      {"option", kAlt},
      {"super", kSuper},
      {"command", kSuper},
      {"cmd", kSuper},
      {"meta", kSuper},
  }};
  const std::string w = lower(word);
  for (const auto& [name, bit] : kWords) {
    if (w == name) return bit;
  }
  return std::nullopt;
}

// Keyboard-event codes and the X keyboard extension's names of the same physical keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 59> kNamedKeys{{
    {"Space", "SPCE"},          {"Enter", "RTRN"},         {"Tab", "TAB"},
    {"Backspace", "BKSP"},      {"Escape", "ESC"},         {"Backquote", "TLDE"},
    {"Minus", "AE11"},          {"Equal", "AE12"},         {"BracketLeft", "AD11"},
    {"BracketRight", "AD12"},   {"Backslash", "BKSL"},     {"Semicolon", "AC10"},
    {"Quote", "AC11"},          {"Comma", "AB08"},         {"Period", "AB09"},
    {"Slash", "AB10"},          {"IntlBackslash", "LSGT"}, {"Insert", "INS"},
    {"Delete", "DELE"},         {"Home", "HOME"},          {"End", "END"},
    {"PageUp", "PGUP"},         {"PageDown", "PGDN"},      {"ArrowUp", "UP"},
    {"ArrowDown", "DOWN"},      {"ArrowLeft", "LEFT"},     {"ArrowRight", "RGHT"},
    {"PrintScreen", "PRSC"},    {"ScrollLock", "SCLK"},    {"Pause", "PAUS"},
    {"ContextMenu", "MENU"},    {"NumpadAdd", "KPAD"},     {"NumpadSubtract", "KPSU"},
    {"NumpadMultiply", "KPMU"}, {"NumpadDivide", "KPDV"},  {"NumpadDecimal", "KPDL"},
    {"NumpadEnter", "KPEN"},    {"Numpad0", "KP0"},        {"Numpad1", "KP1"},
    {"Numpad2", "KP2"},         {"Numpad3", "KP3"},        {"Numpad4", "KP4"},
    {"Numpad5", "KP5"},         {"Numpad6", "KP6"},        {"Numpad7", "KP7"},
    {"Numpad8", "KP8"},         {"Numpad9", "KP9"},        {"Digit1", "AE01"},
    {"Digit2", "AE02"},         {"Digit3", "AE03"},        {"Digit4", "AE04"},
    {"Digit5", "AE05"},         {"Digit6", "AE06"},        {"Digit7", "AE07"},
    {"Digit8", "AE08"},         {"Digit9", "AE09"},        {"Digit0", "AE10"},
    {"CapsLock", "CAPS"},       {"NumLock", "NMLK"},
}};

// Letter keys by their place on the rows of a US keyboard.
constexpr std::string_view kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
// Runs parallel to kLetterRows: the same index gives a row's letters and its name prefix.
constexpr std::string_view kRowNames[] = {"AD", "AC", "AB"};

// Holds for 0 to 99 only: 4 gives "04", while 100 would produce a character past '9'.
std::string two_digits(std::size_t n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// The canonical spelling of a code given in any letter case, or nothing.
std::optional<std::string> canonical_code(std::string_view word) {
  const std::string w = lower(word);
  // The length test comes first so that reading w[3] stays in bounds; "KEYF" becomes "KeyF".
  if (w.size() == 4 && w.starts_with("key") && std::isalpha(static_cast<unsigned char>(w[3]))) {
    return "Key" +
           std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(w[3]))));
  }
  // At most two digits get through, so std::stoi can neither throw nor overflow.
  if (w.size() >= 2 && w.size() <= 3 && w[0] == 'f' &&
      std::all_of(w.begin() + 1, w.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(w.substr(1));
    // The test of w[1] refuses leading zeros: "f5" gives "F5", but "f05" gives nothing, as does
    // "f25".
    if (n >= 1 && n <= 24 && w[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (const auto& [code, name] : kNamedKeys) {
    if (lower(code) == w) return std::string(code);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> xkb_key_name(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    for (std::size_t row = 0; row < 3; ++row) {
      // The position in the row is counted from 1 in the name: F is at index 3 of the second row,
      // so "KeyF" gives "AC04".
      const auto at = kLetterRows[row].find(code[3]);
      if (at != std::string_view::npos) return std::string(kRowNames[row]) + two_digits(at + 1);
    }
  }
  // Comparing with canonical_code leaves only F1 to F24 in exact spelling, so std::stoul below is
  // never given text without digits. "F5" gives "FK05".
  if (code.size() >= 2 && code[0] == 'F' && canonical_code(code) == std::string(code)) {
    return "FK" + two_digits(std::stoul(std::string(code.substr(1))));
  }
  for (const auto& [c, name] : kNamedKeys) {
    if (c == code) return std::string(name);
  }
  return std::nullopt;
}

ParsedAccelerator parse_accelerator(std::string_view accelerator) {
  const auto refuse = [&](std::string why) {
    return ParsedAccelerator{std::nullopt,
                             "invalid accelerator \"" + std::string(accelerator) + "\": " + why};
  };
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Pushes at least one part even for empty text, which keeps parts.back() below valid. A trailing
  // plus, as in "Ctrl+", leaves an empty last part.
  while (true) {
    const auto plus = accelerator.find('+', start);
    parts.push_back(accelerator.substr(
        start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  HotKey key;
  // Goes through all parts but the last. "Ctrl++KeyA" stops here with "empty modifier"; a repeated
  // modifier just sets the same bit again.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return refuse("empty modifier");
    const auto bit = modifier_named(parts[i]);
    if (!bit) return refuse("unknown modifier \"" + std::string(parts[i]) + "\"");
    key.modifiers |= *bit;
  }
  const std::string_view last = parts.back();
  // A modifier in the last place gets its own answer: "Ctrl+Shift" is refused with "no key", not
  // as an unknown key.
  if (last.empty() || modifier_named(last)) return refuse("no key");
  const auto code = canonical_code(last);
  if (!code) return refuse("unknown key \"" + std::string(last) + "\"");
  key.code = *code;
  return ParsedAccelerator{std::move(key), {}};
}

// Writes the modifiers in a fixed order, whatever order the user typed: "shift+ctrl+keyf", once
// parsed, reads "Control+Shift+KeyF". parse_accelerator accepts each of these modifier names.
std::string hot_key_text(const HotKey& key) {
  std::string out;
  for (const auto& [bit, name] : {std::pair{kControl, "Control"}, std::pair{kAlt, "Alt"},
                                  std::pair{kShift, "Shift"}, std::pair{kSuper, "Super"}}) {
    if (key.modifiers & bit) out += std::string(name) + "+";
  }
  return out + key.code;
}

// The code must be in canonical spelling, since xkb_key_name compares it exactly.
HotKey default_quick_hot_key() { return HotKey{kControl | kShift, "Space"}; }

}  // namespace quillet::desktop
