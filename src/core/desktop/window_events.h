#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/window.h"

namespace quillet::desktop {

// Shows the notes window: unminimize, show, focus, each step tried whatever the one before did.
void show_main_window(WindowLookup& windows);

// Visible and not minimized; a missing window or a failed query counts as hidden.
bool is_window_visible(WindowLookup& windows, std::string_view label);

// The app was brought forward: when none of the three windows is visible, show the notes window.
void on_app_did_become_active(WindowLookup& windows);

enum class WindowEvent { CloseRequested, FocusLost, FocusGained };

enum class EventAction {
  Nothing,
  HideWindow,              // and prevent the close
  FinishUninstallAndExit,  // the close goes ahead
  HideSoon,                // focus lost: hide unless the focus comes back first
  CancelHide,              // focus back: keep the window
};

// What an event of a window asks for. `uninstall_pending` is nothing when the uninstall state
// cannot be read, which keeps the app running.
EventAction window_event_action(std::string_view label, WindowEvent event,
                                std::optional<bool> uninstall_pending);

// One-shot timers on the main loop.
class Timers {
 public:
  using Id = unsigned;
  virtual ~Timers() = default;
  virtual Id start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void stop(Id id) = 0;
};

// Hides a window a little after it lost the focus. An X server takes the focus away for the
// length of a global key grab and gives it back on release, so the hide waits for a focus-in
// that would cancel it; the quick-entry shortcut cancels it too, so that pressing the shortcut
// while the window is open hides it once and for all.
class FocusLossHide {
 public:
  static constexpr std::chrono::milliseconds kDelay{150};

  FocusLossHide(Timers& timers, std::function<void(const std::string& label)> hide);
  ~FocusLossHide();
  FocusLossHide(const FocusLossHide&) = delete;
  FocusLossHide& operator=(const FocusLossHide&) = delete;

  void focus_lost(const std::string& label);
  void cancel(const std::string& label);
  bool pending(const std::string& label) const { return pending_.contains(label); }

 private:
  Timers& timers_;
  std::function<void(const std::string&)> hide_;
  std::map<std::string, Timers::Id> pending_;
};

}  // namespace quillet::desktop
