/*
 * Pins three conversions of a hot key: accelerator text to a HotKey, a key code to its XKB name,
 * and a HotKey back to text. Accepted and refused accelerators run as two parameterized suites, so
 * each row is reported as its own test. A parse gives either a hot key with an empty error or no
 * hot key and an error that quotes the input. The other tests fix exact texts and the order of
 * modifiers.
 */
#include <gtest/gtest.h>

#include "core/desktop/hot_key.h"

namespace quillet::desktop {
namespace {

struct Accepted {
  const char* accelerator;
  unsigned modifiers;
  const char* code;
};

class AcceleratorAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceleratorAccepted, GivesTheHotKey) {
  const auto& c = GetParam();
  const auto parsed = parse_accelerator(c.accelerator);
  // Asserted, not just expected, because the next line dereferences the optional.
  ASSERT_TRUE(parsed.hot_key) << parsed.error;
  EXPECT_EQ(*parsed.hot_key, (HotKey{c.modifiers, c.code}));
  EXPECT_TRUE(parsed.error.empty());
}

// Modifiers are collected as bits, so a repeat adds nothing: CommandOrControl+Control leaves
// kControl alone. Letter case is ignored on input, yet the key comes back in its fixed spelling,
// as keyq gives KeyQ. A key without modifiers is accepted, with 0 for the bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorAccepted,
    ::testing::Values(
        // What the settings send for the default binding is the initial hot key itself.
        Accepted{"CommandOrControl+Shift+Space", kControl | kShift, "Space"},
        Accepted{"commandorcontrol+SHIFT+space", kControl | kShift, "Space"},
        Accepted{"CmdOrCtrl+Alt+KeyK", kControl | kAlt, "KeyK"},
        Accepted{"CommandOrControl+Control+KeyK", kControl, "KeyK"},
        Accepted{"Shift+Control+Shift+Digit1", kControl | kShift, "Digit1"},
        Accepted{"Option+keyq", kAlt, "KeyQ"}, Accepted{"Super+Backquote", kSuper, "Backquote"},
        Accepted{"Command+Slash", kSuper, "Slash"},
        Accepted{"Meta+BracketLeft", kSuper, "BracketLeft"},
        Accepted{"Ctrl+Alt+Shift+Super+F12", kControl | kAlt | kShift | kSuper, "F12"},
        Accepted{"F24", 0, "F24"}, Accepted{"Control+numpadadd", kControl, "NumpadAdd"},
        Accepted{"Alt+ArrowUp", kAlt, "ArrowUp"}));

class AcceleratorRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(AcceleratorRefused, NamesTheAcceleratorInItsError) {
  const std::string text = GetParam();
  const auto parsed = parse_accelerator(text);
  EXPECT_FALSE(parsed.hot_key);
  EXPECT_NE(parsed.error.find("\"" + text + "\""), std::string::npos) << parsed.error;
}

// Empty parts, a second key and a missing key are refused, and spaces are not trimmed. Keys must
// be code names, so A fails where KeyA passes, and function keys run from F1 to F24 without a
// leading zero.
INSTANTIATE_TEST_SUITE_P(Cases, AcceleratorRefused,
                         ::testing::Values("", "Control+", "Control+Shift", "+Space",
                                           "Control++Space", "Hyper+Space", "Control+KeyA+KeyB",
                                           "Control+A", "Control+1", "Control+KeyAA", "Control+F0",
                                           "Control+F25", "Control+F01", "Control+Spacebar",
                                           " Control+Space", "Control+Space "));

TEST(AcceleratorErrors, SayWhatIsWrong) {
  EXPECT_EQ(parse_accelerator("Control+").error, "invalid accelerator \"Control+\": no key");
  EXPECT_EQ(parse_accelerator("Hyper+Space").error,
            "invalid accelerator \"Hyper+Space\": unknown modifier \"Hyper\"");
  EXPECT_EQ(parse_accelerator("Alt+Spacebar").error,
            "invalid accelerator \"Alt+Spacebar\": unknown key \"Spacebar\"");
}

TEST(XkbKeyName, NamesThePhysicalKey) {
  // The number counts along a row of keys, so KeyP, tenth in the AD row, is AD10.
  const std::pair<const char*, const char*> cases[] = {
      {"Space", "SPCE"},      {"KeyQ", "AD01"},   {"KeyP", "AD10"},      {"KeyA", "AC01"},
      {"KeyF", "AC04"},       {"KeyL", "AC09"},   {"KeyZ", "AB01"},      {"KeyM", "AB07"},
      {"Digit1", "AE01"},     {"Digit0", "AE10"}, {"F1", "FK01"},        {"F12", "FK12"},
      {"F24", "FK24"},        {"Comma", "AB08"},  {"Backquote", "TLDE"}, {"Numpad7", "KP7"},
      {"ArrowRight", "RGHT"},
  };
  for (const auto& [code, name] : cases)
    EXPECT_EQ(xkb_key_name(code), std::optional<std::string>(name)) << code;
  // Every letter of the alphabet has its place.
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(xkb_key_name(std::string("Key") + c)) << c;
  // Unlike the accelerator parser, this lookup respects letter case: space finds nothing, although
  // Space does.
  for (const char* unknown : {"space", "Key1", "F0", "F25", "Fn", ""})
    EXPECT_FALSE(xkb_key_name(unknown)) << unknown;
}

TEST(HotKeyText, ListsModifiersInOneOrder) {
  EXPECT_EQ(hot_key_text(default_quick_hot_key()), "Control+Shift+Space");
  // An OR of bits carries no order, so the sequence Control, Alt, Shift, Super comes from
  // hot_key_text itself.
  EXPECT_EQ(hot_key_text(HotKey{kSuper | kShift | kAlt | kControl, "KeyK"}),
            "Control+Alt+Shift+Super+KeyK");
}

}  // namespace
}  // namespace quillet::desktop
