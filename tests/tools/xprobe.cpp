// A small X client for the end-to-end tests and benchmarks of the global shortcut.
//   xprobe grab ctrl+shift+space
//     holds a passive grab of that key (all lock variants), as another program would; prints
//     "grabbed" once it holds it, or "refused" and exits 1; then waits until stdin closes.
//   xprobe active-after ctrl+shift+space TITLE
//     presses and releases the key through XTEST and prints the milliseconds, by the X server's
//     own clock, from the press to the window manager making a window named TITLE active
//     (mapped and focused); exits 1 after 5 s without it.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The mask serves the grab, while the modifier key codes serve the synthetic presses, which need
// real keys to push down.
struct Key {
  KeyCode code = 0;
  unsigned mask = 0;
  std::vector<KeyCode> modifier_codes;
};

// Splits at each plus sign; the last part is the key and the ones before it are modifiers. For
// ctrl+shift+space the mask becomes ControlMask | ShiftMask, two modifier codes are stored and
// code is that of space. An unknown modifier or key name, or a key absent from the server's
// keyboard map, gives false.
bool parse_key(Display* d, const std::string& spec, Key& key) {
  std::size_t start = 0;
  std::vector<std::string> parts;
  while (true) {
    auto plus = spec.find('+', start);
    parts.push_back(
        spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& m = parts[i];
    KeySym sym = NoSymbol;
    if (m == "ctrl")
      key.mask |= ControlMask, sym = XK_Control_L;
    else if (m == "shift")
      key.mask |= ShiftMask, sym = XK_Shift_L;
    else if (m == "alt")
      key.mask |= Mod1Mask, sym = XK_Alt_L;
    else if (m == "super")
      key.mask |= Mod4Mask, sym = XK_Super_L;
    else
      return false;
    key.modifier_codes.push_back(XKeysymToKeycode(d, sym));
  }
  const KeySym sym = XStringToKeysym(parts.back().c_str());
  if (sym == NoSymbol) return false;
  key.code = XKeysymToKeycode(d, sym);
  return key.code != 0;
}

int refused_code = 0;
// Replaces Xlib's default handler, which would end the process on a refused grab before the result
// is printed.
int on_error(Display*, XErrorEvent* e) {
  refused_code = e->error_code;
  return 0;
}

int grab(Display* d, const Key& key) {
  XSetErrorHandler(on_error);
  const Window root = DefaultRootWindow(d);
  // A grab matches the exact modifier state, so Caps Lock or Mod2 being on would bypass a single
  // grab. For ctrl+shift, with mask 5, the four grabs use 5, 7, 21 and 23.
  for (unsigned lock : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                        static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(d, key.code, key.mask | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  // Grab errors arrive asynchronously; the round trip makes sure they have reached on_error before
  // refused_code is read. One refused variant is enough to report refused.
  XSync(d, False);
  std::puts(refused_code ? "refused" : "grabbed");
  std::fflush(stdout);
  if (refused_code) return 1;
  char buf[64];
  // The grab lasts as long as the connection, so the process stays here until end of input or a
  // read error.
  while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
  }
  return 0;
}

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  // The length counts 32-bit units, so at most 4096 bytes of the title are read. A missing
  // property or one of another type leaves the name empty.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return name;
}

Window active_window(Display* d) {
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1) {
    // Xlib hands back 32-bit property items as longs, the size of Window, so the cast reads one
    // whole element.
    w = *reinterpret_cast<Window*>(data);
  }
  if (data) XFree(data);
  return w;
}

// The server's clock now: the time stamp of a property change on a window of ours.
Time server_time(Display* d, Window own) {
  // The caller must have selected PropertyChangeMask on its window beforehand, or the wait below
  // would never end. Writing even an empty value produces the event.
  Atom stamp = XInternAtom(d, "QUILLET_PROBE_TIME", False);
  XChangeProperty(d, own, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent e;
  XWindowEvent(d, own, PropertyChangeMask, &e);
  return e.xproperty.time;
}

int active_after(Display* d, const Key& key, const std::string& title) {
  const Window root = DefaultRootWindow(d);
  const Window own = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, own, PropertyChangeMask);
  // Selected before the key press, so that a quick window manager's change cannot be missed.
  XSelectInput(d, root, PropertyChangeMask);
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  const Time pressed = server_time(d, own);
  // Modifiers go down before the key and come up after it in reverse order, as a hand would do it.
  // CurrentTime is 0 and stands here for a delay of no milliseconds.
  for (KeyCode m : key.modifier_codes) XTestFakeKeyEvent(d, m, True, CurrentTime);
  XTestFakeKeyEvent(d, key.code, True, CurrentTime);
  XTestFakeKeyEvent(d, key.code, False, CurrentTime);
  for (auto it = key.modifier_codes.rbegin(); it != key.modifier_codes.rend(); ++it) {
    XTestFakeKeyEvent(d, *it, False, CurrentTime);
  }
  XFlush(d);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    // Empties Xlib's own queue before polling, because poll sees only the socket and not events
    // already read from it.
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != PropertyNotify || e.xproperty.window != root || e.xproperty.atom != active)
        continue;
      // The event says only that the property changed, so its value is fetched separately.
      const Window w = active_window(d);
      if (w && window_name(d, w) == title) {
        // Both stamps come from the server: a press at 5000 and a change at 5042 print 42.
        std::printf("%lu\n", static_cast<unsigned long>(e.xproperty.time - pressed));
        return 0;
      }
    }
    // Wakes at least every 50 ms so that the five second limit is checked even when no event
    // comes.
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  std::fputs("no such window became active\n", stderr);
  return 1;
}

}  // namespace

// Exit code 2 means bad usage, an unknown key or no display, which keeps it apart from the 1 of a
// refused grab or a timeout.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: xprobe grab KEY | xprobe active-after KEY TITLE\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("no X display\n", stderr);
    return 2;
  }
  Key key;
  // Needs the open display, since key codes depend on the server's keyboard map.
  if (!parse_key(d, argv[2], key)) {
    std::fprintf(stderr, "unknown key %s\n", argv[2]);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "grab") return grab(d, key);
  if (command == "active-after" && argc >= 4) return active_after(d, key, argv[3]);
  std::fputs("unknown command\n", stderr);
  return 2;
}
