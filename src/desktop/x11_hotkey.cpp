#include "desktop/x11_hotkey.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// X11 headers last and only here: they define None, Bool, Status, KeyPress as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <optional>
#include <vector>

#include "shell/guard.h"

namespace quillet::desktop {
namespace {

struct Grab {
  HotKey key;
  int keycode = 0;
  unsigned mask = 0;
};

// The modifier bit that a key of the keyboard map sets, or the usual one when the map has none.
unsigned modifier_of(Display* display, KeySym sym, unsigned usual) {
  const unsigned mask = XkbKeysymToModifiers(display, sym);
  return mask ? mask : usual;
}

}  // namespace

struct X11HotKeys::Impl {
  Handler handler;
  GdkDisplay* gdk = nullptr;
  Display* display = nullptr;
  Window root = 0;
  std::vector<Grab> grabs;
  // The grab whose key is down: X repeats the press while a key is held, and a held hot key
  // must act once.
  std::optional<Grab> held;
  bool filtering = false;

  unsigned mask_of(unsigned modifiers) const {
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kControl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= modifier_of(display, XK_Alt_L, Mod1Mask);
    if (modifiers & kSuper) mask |= modifier_of(display, XK_Super_L, Mod4Mask);
    return mask;
  }

  std::vector<unsigned> lock_variants() const {
    const unsigned num_lock = modifier_of(display, XK_Num_Lock, Mod2Mask);
    return {0, LockMask, num_lock, LockMask | num_lock};
  }

  unsigned significant(unsigned state) const {
    const unsigned num_lock = modifier_of(display, XK_Num_Lock, Mod2Mask);
    return state &
           (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask) &
           ~num_lock;
  }

  // The key code of the physical key with that XKB name on the keyboard now in use.
  std::optional<int> keycode_named(const std::string& name) const {
    // Only the key names are asked for: a request for a whole keyboard description is refused
    // by some servers (Xvfb answers BadValue).
    gdk_x11_display_error_trap_push(gdk);
    XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (xkb && XkbGetNames(display, XkbKeyNamesMask, xkb) != Success) {
      XkbFreeKeyboard(xkb, 0, True);
      xkb = nullptr;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk);
    if (!xkb) return std::nullopt;
    std::optional<int> found;
    if (xkb->names && xkb->names->keys) {
      for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; ++code) {
        if (std::strncmp(xkb->names->keys[code].name, name.c_str(), XkbKeyNameLength) == 0)
          found = code;
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found;
  }

  void ungrab(const Grab& grab) {
    for (unsigned lock : lock_variants()) XUngrabKey(display, grab.keycode, grab.mask | lock, root);
  }

  GdkFilterReturn filter(XEvent* event) {
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    if (key.window != root) return GDK_FILTER_CONTINUE;
    if (event->type == KeyRelease) {
      // Modifiers may be let go before the key: the release is matched by the key alone.
      if (!held || held->keycode != static_cast<int>(key.keycode)) return GDK_FILTER_CONTINUE;
      const HotKey released = held->key;
      held.reset();
      handler(released, KeyState::Released);
      return GDK_FILTER_REMOVE;
    }
    for (const Grab& grab : grabs) {
      if (grab.keycode != static_cast<int>(key.keycode) || grab.mask != significant(key.state))
        continue;
      if (held && held->keycode == grab.keycode) return GDK_FILTER_REMOVE;
      held = grab;
      const HotKey pressed = grab.key;
      handler(pressed, KeyState::Pressed);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    return shell::guarded("global shortcut", [&] {
      return static_cast<Impl*>(data)->filter(static_cast<XEvent*>(xevent));
    });
  }
};

X11HotKeys::X11HotKeys(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk && GDK_IS_X11_DISPLAY(gdk)) {
    impl_->gdk = gdk;
    impl_->display = GDK_DISPLAY_XDISPLAY(gdk);
    impl_->root = DefaultRootWindow(impl_->display);
  }
}

X11HotKeys::~X11HotKeys() {
  if (!impl_->display) return;
  for (const Grab& grab : impl_->grabs) impl_->ungrab(grab);
  if (impl_->filtering) gdk_window_remove_filter(nullptr, &Impl::on_event, impl_.get());
  XFlush(impl_->display);
}

std::string X11HotKeys::add(const HotKey& key) {
  Impl& x = *impl_;
  if (!x.display) return "global shortcuts need an X11 display";
  for (const Grab& grab : x.grabs) {
    if (grab.key == key) return {};
  }
  const auto name = xkb_key_name(key.code);
  const auto keycode = name ? x.keycode_named(*name) : std::nullopt;
  if (!keycode) return "the key " + key.code + " is not on this keyboard";
  const Grab grab{key, *keycode, x.mask_of(key.modifiers)};

  gdk_x11_display_error_trap_push(x.gdk);
  for (unsigned lock : x.lock_variants()) {
    XGrabKey(x.display, grab.keycode, grab.mask | lock, x.root, False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(x.display, False);
  const int error = gdk_x11_display_error_trap_pop(x.gdk);
  if (error != 0) {
    // Some of the lock variants may have been granted before the refusal: give them back.
    gdk_x11_display_error_trap_push(x.gdk);
    x.ungrab(grab);
    gdk_x11_display_error_trap_pop_ignored(x.gdk);
    if (error == BadAccess) return hot_key_text(key) + " is already taken by another program";
    return "could not register " + hot_key_text(key) + " (X error " + std::to_string(error) + ")";
  }
  x.grabs.push_back(grab);
  if (!x.filtering) {
    gdk_window_add_filter(nullptr, &Impl::on_event, impl_.get());
    x.filtering = true;
  }
  return {};
}

std::string X11HotKeys::remove(const HotKey& key) {
  Impl& x = *impl_;
  for (auto it = x.grabs.begin(); it != x.grabs.end(); ++it) {
    if (it->key != key) continue;
    gdk_x11_display_error_trap_push(x.gdk);
    x.ungrab(*it);
    gdk_x11_display_error_trap_pop_ignored(x.gdk);
    if (x.held && x.held->key == key) x.held.reset();
    x.grabs.erase(it);
    return {};
  }
  return hot_key_text(key) + " is not registered";
}

}  // namespace quillet::desktop
