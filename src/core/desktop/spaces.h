#pragma once

#include <optional>

namespace quillet::spaces {

// The desktop side of the notes window. Main thread only.
class DesktopWindow {
 public:
  virtual ~DesktopWindow() = default;
  // False when the native window cannot be reached (not realized, not on X11).
  virtual bool reachable() = 0;
  // The desktop the window is on, nothing when unknown or when it shows on every desktop.
  virtual std::optional<long> desktop() = 0;
  // The desktop the user is on now.
  virtual std::optional<long> current_desktop() = 0;
  // On every desktop (sticky) or on one.
  virtual void set_on_every_desktop(bool on) = 0;
  virtual void move_to_desktop(long desktop) = 0;
  // Brings the window to the front with the focus.
  virtual void present() = 0;
};

// How the pinned notes window behaves across desktops: on every desktop while pinned, and back
// on the desktop where it was pinned when unpinned. Remembers that desktop between the two.
class SpacesBehavior {
 public:
  void apply(DesktopWindow& window, bool on);

  bool on_every_desktop() const { return on_every_desktop_; }
  std::optional<long> remembered_desktop() const { return remembered_; }

 private:
  // What the app asked for last, not what the window manager shows: its state follows later.
  bool on_every_desktop_ = false;
  std::optional<long> remembered_;
};

}  // namespace quillet::spaces
