/*
 * Checks the rules that decide when the desktop windows are shown or hidden. The show and
 * visibility tests run against fake windows whose flags and failing steps are set beforehand, then
 * read back the calls they logged. The rule for window events is tested as a plain table of label,
 * event and pending flag. The delayed hide takes its timers from outside, so a fake clock moves it
 * forward step by step without real waiting.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/desktop/window_events.h"
#include "fake_window.h"

namespace quillet::desktop {
namespace {

using testing::FakeWindow;
using testing::FakeWindows;

// Sets only the visible flags, so a test adds minimized or failing steps afterwards on the
// returned set.
FakeWindows three_windows(bool main_visible, bool quick_visible, bool preview_visible) {
  FakeWindows w;
  w["main"].visible = main_visible;
  w["quick"].visible = quick_visible;
  w["preview"].visible = preview_visible;
  return w;
}

TEST(ShowMainWindow, RestoresShowsAndFocusesEvenWhenAStepFails) {
  FakeWindows w = three_windows(false, false, false);
  w["main"].minimized = true;
  w["main"].fail = {"unminimize", "show"};
  show_main_window(w);
  // The two steps told to fail are still in the log and set_focus follows them, so an error in one
  // step must not end the sequence.
  EXPECT_EQ(w["main"].log, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  FakeWindows none = FakeWindows::empty();
  show_main_window(none);  // no notes window: nothing to do
}

TEST(IsWindowVisible, MinimizedMissingOrUnknownCountsAsHidden) {
  FakeWindows w = three_windows(true, true, false);
  EXPECT_TRUE(is_window_visible(w, "main"));
  EXPECT_FALSE(is_window_visible(w, "preview"));
  EXPECT_FALSE(is_window_visible(w, "other"));
  w["main"].minimized = true;
  EXPECT_FALSE(is_window_visible(w, "main"));
  // The window is marked visible, yet a failed query has to read as hidden.
  w["quick"].fail = {"is_visible"};
  EXPECT_FALSE(is_window_visible(w, "quick"));
}

// A minimized notes window counts as hidden: in the second row its visible flag is true, but it
// must still be shown and come out of the minimized state.
TEST(AppBecameActive, ShowsTheNotesWindowOnlyWhenNoWindowIsVisible) {
  struct Case {
    const char* what;
    bool main, quick, preview, main_minimized;
    bool shown;
  };
  const Case cases[] = {
      {"all hidden", false, false, false, false, true},
      {"notes window minimized", true, false, false, true, true},
      {"quick entry open", false, true, false, false, false},
      {"preview open", false, false, true, false, false},
      {"notes window open", true, false, false, false, false},
  };
  for (const auto& c : cases) {
    FakeWindows w = three_windows(c.main, c.quick, c.preview);
    w["main"].minimized = c.main_minimized;
    on_app_did_become_active(w);
    const auto& log = w["main"].log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "show") == 1, c.shown) << c.what;
    if (c.shown) {
      EXPECT_FALSE(w["main"].minimized) << c.what;
    }
  }
}

TEST(WindowEventRule, ActionsByWindowAndEvent) {
  struct Case {
    const char* label;
    WindowEvent event;
    // An empty value acts like false: closing main then hides it, and only true leads to
    // FinishUninstallAndExit.
    std::optional<bool> pending;
    EventAction want;
  };
  const Case cases[] = {
      {"main", WindowEvent::CloseRequested, false, EventAction::HideWindow},
      {"main", WindowEvent::CloseRequested, true, EventAction::FinishUninstallAndExit},
      {"main", WindowEvent::CloseRequested, std::nullopt, EventAction::HideWindow},
      {"quick", WindowEvent::CloseRequested, true, EventAction::Nothing},
      {"preview", WindowEvent::CloseRequested, false, EventAction::Nothing},
      {"quick", WindowEvent::FocusLost, false, EventAction::HideSoon},
      {"preview", WindowEvent::FocusLost, false, EventAction::HideSoon},
      {"main", WindowEvent::FocusLost, false, EventAction::Nothing},
      {"quick", WindowEvent::FocusGained, false, EventAction::CancelHide},
      {"main", WindowEvent::FocusGained, false, EventAction::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_event_action(c.label, c.event, c.pending), c.want)
        << c.label << " " << static_cast<int>(c.event);
  }
}

// Timers that fire only when the test moves the clock on.
class FakeTimers : public Timers {
 public:
  // Stores an absolute deadline, so a 150 ms timer started when the clock stands at 100 is due at
  // 250. Ids start at 1.
  Id start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    timers_[++next_] = {now_ + delay, std::move(fire)};
    return next_;
  }
  // Stopping a timer that has already fired or was never started does nothing.
  void stop(Id id) override { timers_.erase(id); }
  // Moves the clock the whole way first, then fires what is due in order of id, not of deadline.
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->second.at <= now_) {
        // The callback is moved out and its entry erased before it runs, so the timer no longer
        // counts as running while its own callback executes.
        auto fire = std::move(it->second.fire);
        it = timers_.erase(it);
        fire();
      } else {
        ++it;
      }
    }
  }
  std::size_t running() const { return timers_.size(); }

 private:
  struct Timer {
    std::chrono::milliseconds at;
    std::function<void()> fire;
  };
  std::chrono::milliseconds now_{0};
  Id next_ = 0;
  std::map<Id, Timer> timers_;
};

using namespace std::chrono_literals;

// The 149 ms and 150 ms rows pin the delay exactly. In the restart row the second loss at 100 ms
// moves the deadline to 250 ms, so at 200 ms nothing is hidden yet.
TEST(FocusLossHide, HidesAfterTheDelayUnlessCancelled) {
  struct Step {
    enum { Lost, Gained, Shortcut, Wait } kind;
    const char* label;
    std::chrono::milliseconds wait;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {"plain focus loss", {{Step::Lost, "quick", 0ms}, {Step::Wait, "", 150ms}}, {"quick"}},
      {"not before the delay", {{Step::Lost, "quick", 0ms}, {Step::Wait, "", 149ms}}, {}},
      {"key grab: focus comes back",
       {{Step::Lost, "quick", 0ms},
        {Step::Wait, "", 30ms},
        {Step::Gained, "quick", 0ms},
        {Step::Wait, "", 500ms}},
       {}},
      {"shortcut handler cancels",
       {{Step::Lost, "quick", 0ms}, {Step::Shortcut, "quick", 0ms}, {Step::Wait, "", 500ms}},
       {}},
      {"a second loss restarts the delay",
       {{Step::Lost, "preview", 0ms},
        {Step::Wait, "", 100ms},
        {Step::Lost, "preview", 0ms},
        {Step::Wait, "", 100ms}},
       {}},
      {"windows are independent",
       {{Step::Lost, "quick", 0ms},
        {Step::Lost, "preview", 0ms},
        {Step::Gained, "quick", 0ms},
        {Step::Wait, "", 150ms}},
       {"preview"}},
  };
  for (const auto& c : cases) {
    FakeTimers timers;
    std::vector<std::string> hidden;
    FocusLossHide debounce(timers, [&](const std::string& label) { hidden.push_back(label); });
    for (const auto& s : c.steps) {
      switch (s.kind) {
        case Step::Lost:
          debounce.focus_lost(s.label);
          break;
        case Step::Gained:
        // A regained focus and the shortcut handler share one path: both cancel the pending hide
        // of that label only.
        case Step::Shortcut:
          debounce.cancel(s.label);
          break;
        case Step::Wait:
          timers.advance(s.wait);
          break;
      }
    }
    EXPECT_EQ(hidden, c.hidden) << c.what;
  }
}

// The second long wait proves that the timer does not repeat.
TEST(FocusLossHide, HidesOnceAndStopsItsTimersWhenGone) {
  FakeTimers timers;
  int hides = 0;
  {
    FocusLossHide debounce(timers, [&](const std::string&) { ++hides; });
    debounce.focus_lost("quick");
    timers.advance(1000ms);
    timers.advance(1000ms);
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(debounce.pending("quick"));
    // Leaves a hide pending when the scope ends; the destructor has to stop it, or its callback
    // would later run on a destroyed object.
    debounce.focus_lost("quick");
  }
  EXPECT_EQ(timers.running(), 0u);
}

}  // namespace
}  // namespace quillet::desktop
