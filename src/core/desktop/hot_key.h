#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::desktop {

// Modifier bits of a hot key. "Super" is the key with the system's logo (Command on a Mac
// keyboard); Alt is Option.
enum Modifier : unsigned {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

// A global hot key: modifiers and one physical key, named by its keyboard-event code ("Space",
// "KeyF", "Digit1"), so that it stays the same key whatever the keyboard layout.
struct HotKey {
  unsigned modifiers = 0;
  std::string code;

  bool operator==(const HotKey&) const = default;
};

// The parsed hot key, or the text that says why the accelerator was refused.
struct ParsedAccelerator {
  std::optional<HotKey> hot_key;
  std::string error;
};

// Reads an accelerator such as "CommandOrControl+Shift+Space": modifier words in any letter
// case ("CommandOrControl" and "CmdOrCtrl" are Control here, "Command", "Cmd", "Meta" and
// "Super" the logo key, "Option" is Alt), then one key code, all joined by "+".
ParsedAccelerator parse_accelerator(std::string_view accelerator);

// The key's name in the X keyboard extension's physical key map ("SPCE", "AC04"), or nothing
// for a code outside the table. Codes are taken in their canonical spelling only.
std::optional<std::string> xkb_key_name(std::string_view code);

// "Control+Shift+Space": for error texts.
std::string hot_key_text(const HotKey& key);

// Quick entry's hot key until the user picks another.
HotKey default_quick_hot_key();

enum class KeyState { Pressed, Released };

// The system-wide hot key facility. Failures are texts; the empty text is success.
class HotKeys {
 public:
  virtual ~HotKeys() = default;
  virtual std::string add(const HotKey& key) = 0;
  virtual std::string remove(const HotKey& key) = 0;
};

}  // namespace quillet::desktop
