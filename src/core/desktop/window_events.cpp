/*
 * Decides what the app does when its windows gain or lose the focus, are asked to close, or the
 * app is brought forward. window_event_action only names the action and touches no window; its
 * HideSoon and CancelHide correspond to focus_lost and cancel of FocusLossHide. That class keeps
 * one running timer per window label, and its timers call back into it.
 */
#include "core/desktop/window_events.h"

namespace quillet::desktop {

void show_main_window(WindowLookup& windows) {
  HostWindow* main = windows.find(kMain);
  if (!main) return;
  // set_focus works only on a window neither minimized nor hidden, so it comes last.
  main->unminimize();
  main->show();
  main->set_focus();
}

bool is_window_visible(WindowLookup& windows, std::string_view label) {
  HostWindow* window = windows.find(label);
  if (!window) return false;
  auto visible = window->is_visible();
  if (!visible || !*visible) return false;
  auto minimized = window->is_minimized();
  // A failed minimized query leaves a visible window counted as visible.
  return !(minimized && *minimized);
}

void on_app_did_become_active(WindowLookup& windows) {
  for (const char* label : {kMain, kQuick, kPreview}) {
    if (is_window_visible(windows, label)) return;
  }
  show_main_window(windows);
}

EventAction window_event_action(std::string_view label, WindowEvent event,
                                std::optional<bool> uninstall_pending) {
  switch (event) {
    case WindowEvent::CloseRequested:
      if (label != kMain) return EventAction::Nothing;
      return uninstall_pending.value_or(false) ? EventAction::FinishUninstallAndExit
                                               : EventAction::HideWindow;
    case WindowEvent::FocusLost:
      return label == kQuick || label == kPreview ? EventAction::HideSoon : EventAction::Nothing;
    case WindowEvent::FocusGained:
      return label == kQuick || label == kPreview ? EventAction::CancelHide : EventAction::Nothing;
  }
  return EventAction::Nothing;
}

FocusLossHide::FocusLossHide(Timers& timers, std::function<void(const std::string&)> hide)
    : timers_(timers), hide_(std::move(hide)) {}

FocusLossHide::~FocusLossHide() {
  // The timers' callbacks capture this, so none may outlive the object.
  for (const auto& [label, id] : pending_) timers_.stop(id);
}

void FocusLossHide::focus_lost(const std::string& label) {
  // Restarts the wait: a second loss at 100 ms moves the hide to 250 ms.
  cancel(label);
  pending_[label] = timers_.start(kDelay, [this, label] {
    // Erased before hide_ runs, so a cancel or focus_lost made from there does not meet the id of
    // a fired timer.
    pending_.erase(label);
    hide_(label);
  });
}

void FocusLossHide::cancel(const std::string& label) {
  auto it = pending_.find(label);
  if (it == pending_.end()) return;
  timers_.stop(it->second);
  pending_.erase(it);
}

}  // namespace quillet::desktop
