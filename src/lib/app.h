#pragma once

#include "core/context.h"
#include "core/desktop/states.h"
#include "core/pending_uninstall.h"
#include "core/shared_state.h"

// The GTK application stays opaque here, so code that only passes App along needs no GTK.
typedef struct _GtkApplication GtkApplication;

namespace quillet {

// The four shared states, each its own mutex, looked up by type.
class States {
 public:
  template <typename T>
  Shared<T>& get();

 private:
  Shared<desktop::QuickShortcut> quick_shortcut_;
  Shared<desktop::TrayState> tray_;
  Shared<desktop::PreviewState> preview_;
  Shared<uninstall::UninstallState> uninstall_;
};

template <>
inline Shared<desktop::QuickShortcut>& States::get() {
  return quick_shortcut_;
}
template <>
inline Shared<desktop::TrayState>& States::get() {
  return tray_;
}
template <>
inline Shared<desktop::PreviewState>& States::get() {
  return preview_;
}
template <>
inline Shared<uninstall::UninstallState>& States::get() {
  return uninstall_;
}

// What every handler of the running app is given.
struct App {
  GtkApplication* gtk = nullptr;
  const AppContext* context = nullptr;
  States* states = nullptr;
};

}  // namespace quillet
