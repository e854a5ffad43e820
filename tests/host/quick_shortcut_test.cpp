/*
 * Checks the global shortcut of the quick window from registration to its effect.
 * set_quick_shortcut parses an accelerator, registers it with the hot key facility and keeps the
 * result in a shared QuickShortcut; on_quick_shortcut compares each key event with that stored key
 * and toggles the window on a press. FocusLossHide hides the window some time after it loses
 * focus, and the shortcut has to cancel such a pending hide or it would undo the toggle. Fakes for
 * keys, windows and timers make the order of calls and the passing of time visible.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/desktop/quick_shortcut.h"
#include "core/desktop/window_events.h"
#include "fake_window.h"

namespace quillet::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindows;

// A hot key facility that remembers what it holds; `taken` keys belong to another program.
class FakeHotKeys : public HotKeys {
 public:
  // Texts as hot_key_text writes them. held is what is registered right now; keys in taken are
  // refused by add.
  std::set<std::string> held, taken;
  bool removal_fails = false;
  std::vector<std::string> log;

  // An empty string means success, other text is the error; remove follows the same rule. The call
  // is logged before its outcome is known, so refused requests show up too.
  std::string add(const HotKey& key) override {
    const std::string text = hot_key_text(key);
    log.push_back("add " + text);
    if (taken.contains(text)) return text + " is already taken by another program";
    held.insert(text);
    return {};
  }
  std::string remove(const HotKey& key) override {
    const std::string text = hot_key_text(key);
    log.push_back("remove " + text);
    // With removal_fails set the erase is not reached, so the key stays in held as a release that
    // did not work would leave it.
    if (removal_fails || !held.erase(text)) return text + " is not registered";
    return {};
  }
};

// Reads the state inside with() and returns a text copy, so no reference to the shared value gets
// out. nullopt means that no hot key is set.
std::optional<std::string> stored(Shared<QuickShortcut>& state) {
  return state.with([](const QuickShortcut& q) -> std::optional<std::string> {
    return q.hot_key ? std::optional(hot_key_text(*q.hot_key)) : std::nullopt;
  });
}

// Registering first means a refusal leaves the old key both stored and held. Releasing first could
// end with no working shortcut at all.
TEST(SetQuickShortcut, RegistersTheNewHotKeyBeforeReleasingTheOld) {
  struct Step {
    const char* accelerator;
    std::optional<std::string> error;  // the answer's failure, if any
    std::vector<std::string> log;      // what the facility was asked
    std::optional<std::string> after;  // the stored hot key afterwards
    std::set<std::string> held;        // what is registered afterwards
  };
  // The steps of a case run on the same state and facility, so a later step starts from what the
  // earlier one left.
  struct Case {
    const char* what;
    // False stands for a default that could not be registered at start: it is stored but not held.
    bool default_registered;
    std::set<std::string> taken;
    bool removal_fails;
    std::vector<Step> steps;
  };
  const std::string taken_error = "Alt+KeyQ is already taken by another program";
  // CommandOrControl reads as Control here, so the default accelerator equals the stored key and
  // causes no calls, even when that key is not held. When the default was never held, its release
  // fails, but the new key is registered and the answer is still a success. In the last case the
  // old key remains in held while the stored key is already the new one.
  const Case cases[] = {
      {"the default accelerator changes nothing",
       true,
       {},
       false,
       {{"CommandOrControl+Shift+Space", {}, {}, "Control+Shift+Space", {"Control+Shift+Space"}}}},
      {"another accelerator replaces the default",
       true,
       {},
       false,
       {{"Alt+KeyQ",
         {},
         {"add Alt+KeyQ", "remove Control+Shift+Space"},
         "Alt+KeyQ",
         {"Alt+KeyQ"}}}},
      {"a refused hot key keeps the old one working",
       true,
       {"Alt+KeyQ"},
       false,
       {{"Alt+KeyQ",
         taken_error,
         {"add Alt+KeyQ"},
         "Control+Shift+Space",
         {"Control+Shift+Space"}}}},
      {"an unreadable accelerator asks the facility nothing",
       true,
       {},
       false,
       {{"Control+",
         "invalid accelerator \"Control+\": no key",
         {},
         "Control+Shift+Space",
         {"Control+Shift+Space"}}}},
      {"the empty text releases the hot key, twice is a no-op",
       true,
       {},
       false,
       {{"", {}, {"remove Control+Shift+Space"}, std::nullopt, {}},
        {"", {}, {}, std::nullopt, {}}}},
      {"from none a hot key is only registered",
       true,
       {},
       false,
       {{"", {}, {"remove Control+Shift+Space"}, std::nullopt, {}},
        {"Control+Alt+Digit1",
         {},
         {"add Control+Alt+Digit1"},
         "Control+Alt+Digit1",
         {"Control+Alt+Digit1"}}}},
      {"default taken at set-up: the default stays a no-op",
       false,
       {"Control+Shift+Space"},
       false,
       {{"CommandOrControl+Shift+Space", {}, {}, "Control+Shift+Space", {}}}},
      {"default taken at set-up: another key still registers",
       false,
       {"Control+Shift+Space"},
       false,
       {{"Super+KeyK",
         {},
         {"add Super+KeyK", "remove Control+Shift+Space"},
         "Super+KeyK",
         {"Super+KeyK"}}}},
      {"a failed release is not reported",
       true,
       {},
       true,
       {{"Alt+KeyW",
         {},
         {"add Alt+KeyW", "remove Control+Shift+Space"},
         "Alt+KeyW",
         {"Alt+KeyW", "Control+Shift+Space"}}}},
  };
  for (const auto& c : cases) {
    // A fresh state already stores the default hot key, which the expectations for the first step
    // rely on.
    Shared<QuickShortcut> state;
    FakeHotKeys keys;
    keys.taken = c.taken;
    keys.removal_fails = c.removal_fails;
    // Put in directly rather than through add, so the set-up leaves no log entry.
    if (c.default_registered) keys.held.insert("Control+Shift+Space");
    for (const auto& s : c.steps) {
      // Cleared before each step so that the expected log covers that step alone.
      keys.log.clear();
      EXPECT_EQ(set_quick_shortcut(state, keys, s.accelerator), s.error)
          << c.what << " / " << s.accelerator;
      EXPECT_EQ(keys.log, s.log) << c.what << " / " << s.accelerator;
      EXPECT_EQ(stored(state), s.after) << c.what << " / " << s.accelerator;
      EXPECT_EQ(keys.held, s.held) << c.what << " / " << s.accelerator;
    }
  }
}

const HotKey kDefault = default_quick_hot_key();

// The event must be a press and its key must equal the stored one; otherwise the window is not
// even asked whether it is visible, and the log stays empty.
TEST(OnQuickShortcut, OnlyAPressOfTheStoredHotKeyToggles) {
  struct Case {
    const char* what;
    std::optional<HotKey> stored;
    HotKey key;
    KeyState key_state;
    bool visible;
    // Operations of the quick window that fail in this case. A failed is_visible counts as hidden,
    // so the window is shown although visible is true; a failed center or show does not keep
    // set_focus from being tried.
    std::vector<std::string> fail;
    std::vector<std::string> log;  // operations done to the quick window
  };
  const HotKey other{kAlt, "KeyQ"};
  const Case cases[] = {
      {"press while hidden shows",
       kDefault,
       kDefault,
       KeyState::Pressed,
       false,
       {},
       {"is_visible", "center", "show", "set_focus"}},
      {"press while visible hides",
       kDefault,
       kDefault,
       KeyState::Pressed,
       true,
       {},
       {"is_visible", "hide"}},
      {"release does nothing", kDefault, kDefault, KeyState::Released, true, {}, {}},
      {"release while hidden does nothing", kDefault, kDefault, KeyState::Released, false, {}, {}},
      {"another hot key does nothing", kDefault, other, KeyState::Pressed, false, {}, {}},
      {"no stored hot key: nothing", std::nullopt, kDefault, KeyState::Pressed, false, {}, {}},
      {"unknown visibility shows",
       kDefault,
       kDefault,
       KeyState::Pressed,
       true,
       {"is_visible"},
       {"is_visible", "center", "show", "set_focus"}},
      {"failing steps do not stop the next",
       kDefault,
       kDefault,
       KeyState::Pressed,
       false,
       {"center", "show"},
       {"is_visible", "center", "show", "set_focus"}},
  };
  for (const auto& c : cases) {
    // Gives the stored key explicitly, since a default state would hold the default key and the
    // case without one could not be expressed.
    Shared<QuickShortcut> state{QuickShortcut{c.stored}};
    FakeWindows windows;
    windows["quick"].visible = c.visible;
    windows["quick"].fail = c.fail;
    on_quick_shortcut(state, windows, nullptr, c.key, c.key_state);
    EXPECT_EQ(windows["quick"].log, c.log) << c.what;
  }
  // Without a quick window there is nothing to do.
  Shared<QuickShortcut> state;
  FakeWindows none;
  on_quick_shortcut(state, none, nullptr, kDefault, KeyState::Pressed);
}

// Unlike the toggle, this does not ask for visibility, so a call on an open window brings it
// forward instead of hiding it.
TEST(ShowQuickWindow, CentresShowsAndFocusesEvenWhenVisible) {
  FakeWindows windows;
  windows["quick"].visible = true;
  show_quick_window(windows);
  EXPECT_EQ(windows["quick"].log, (std::vector<std::string>{"center", "show", "set_focus"}));
}

// Timers that fire only when the test moves the clock on.
class ManualTimers : public Timers {
 public:
  Id start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    // Keeps the absolute due time, so advance can compare it with the clock directly. Ids count up
    // from 1.
    timers_[++next_] = {now_ + delay, std::move(fire)};
    return next_;
  }
  void stop(Id id) override { timers_.erase(id); }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (auto it = timers_.begin(); it != timers_.end();) {
      // A timer due exactly now fires; one due later is left for another call.
      if (it->second.first > now_) {
        ++it;
        continue;
      }
      // The callback is moved out and its entry erased before it runs. A callback may therefore
      // start a new timer, as inserting into a std::map leaves the iterator valid.
      auto fire = std::move(it->second.second);
      it = timers_.erase(it);
      fire();
    }
  }

 private:
  std::chrono::milliseconds now_{0};
  Id next_ = 0;
  std::map<Id, std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
};

// The X server takes the focus away while a grabbed key is down; these sequences mix the
// shortcut with focus losses and say whether the window is open at the end.
TEST(OnQuickShortcut, FocusLossOfTheGrabDoesNotUndoTheToggle) {
  // WebHide hides the window directly, past the shortcut and the timer, as when the page closes
  // it. FocusBack does no more than cancel the pending hide.
  enum Kind { Press, Release, FocusLost, FocusBack, Wait, WebHide };
  struct Case {
    const char* what;
    bool visible;
    std::vector<Kind> steps;
    bool open_at_end;
  };
  // In the second case the focus loss starts a hide, the first press closes the window and the
  // second reopens it; a hide still pending would close it again during Wait. In the fourth the
  // window is already hidden when the focus loss starts the timer, so the press opens it and must
  // cancel that timer too. The last case makes sure that cancelling does not switch off later
  // focus losses.
  const Case cases[] = {
      {"open: the press hides and it stays hidden", true, {FocusLost, Press, Release, Wait}, false},
      {"open: hidden, then reopened at once, stays open",
       true,
       {FocusLost, Press, Release, Press, Release, Wait},
       true},
      {"closed: the press opens and it stays open", false, {Press, Release, FocusBack, Wait}, true},
      {"closed by Escape, reopened before the hide fired",
       true,
       {WebHide, FocusLost, Press, Release, Wait},
       true},
      {"a real focus loss still hides", false, {Press, Release, Wait, FocusLost, Wait}, false},
  };
  for (const auto& c : cases) {
    Shared<QuickShortcut> state;
    FakeWindows windows;
    windows["quick"].visible = c.visible;
    ManualTimers timers;
    FocusLossHide debounce(timers, [&](const std::string& label) { windows[label].hide(); });
    // Handed to on_quick_shortcut so that a toggle can drop the pending hide without knowing about
    // the timer.
    const auto keep = [&] { debounce.cancel("quick"); };
    for (Kind step : c.steps) {
      switch (step) {
        case Press:
          on_quick_shortcut(state, windows, keep, kDefault, KeyState::Pressed);
          break;
        case Release:
          on_quick_shortcut(state, windows, keep, kDefault, KeyState::Released);
          break;
        case FocusLost:
          debounce.focus_lost("quick");
          break;
        case FocusBack:
          debounce.cancel("quick");
          break;
        case Wait:
          // One second is longer than the delay of the hide, so a hide still pending fires here.
          timers.advance(1s);
          break;
        case WebHide:
          windows["quick"].hide();
          break;
      }
    }
    EXPECT_EQ(windows["quick"].visible, c.open_at_end) << c.what;
  }
}

}  // namespace
}  // namespace quillet::desktop
