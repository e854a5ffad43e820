/*
 * Carries out desktop queries and moves for a GTK window, which is fetched anew through a callback
 * at each call, so no window pointer is kept between calls. Queries and moves go through the
 * window's X11 GdkWindow, while sticking and presenting need only the GtkWindow.
 */
#include "spaces/x11_desktops.h"

#include <gdk/gdkx.h>

namespace quillet::spaces {
namespace {

// What _NET_WM_DESKTOP holds for a window shown on every desktop.
constexpr guint32 kAllDesktops = 0xFFFFFFFF;

class X11DesktopWindow : public DesktopWindow {
 public:
  explicit X11DesktopWindow(std::function<GtkWindow*()> window) : window_(std::move(window)) {}

  bool reachable() override { return x11_window() != nullptr; }

  std::optional<long> desktop() override {
    GdkWindow* gdk = x11_window();
    if (!gdk) return std::nullopt;
    const guint32 d = gdk_x11_window_get_desktop(gdk);
    // A window on every desktop has no single number, so it gives nothing, just as an unreachable
    // window does; `reachable()` tells the two apart.
    if (d == kAllDesktops) return std::nullopt;
    return static_cast<long>(d);
  }

  std::optional<long> current_desktop() override {
    GdkWindow* gdk = x11_window();
    if (!gdk) return std::nullopt;
    return static_cast<long>(gdk_x11_screen_get_current_desktop(gdk_window_get_screen(gdk)));
  }

  void set_on_every_desktop(bool on) override {
    if (GtkWindow* w = window_()) on ? gtk_window_stick(w) : gtk_window_unstick(w);
  }

  void move_to_desktop(long d) override {
    if (GdkWindow* gdk = x11_window()) gdk_x11_window_move_to_desktop(gdk, static_cast<guint32>(d));
  }

  void present() override {
    if (GtkWindow* w = window_()) {
      gtk_widget_show(GTK_WIDGET(w));
      gtk_window_present(w);
    }
  }

 private:
  // Null when the window is gone, not yet realized, or drawn by another GDK backend such as
  // Wayland.
  GdkWindow* x11_window() {
    GtkWindow* w = window_();
    GdkWindow* gdk = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk : nullptr;
  }

  std::function<GtkWindow*()> window_;
};

}  // namespace

std::unique_ptr<DesktopWindow> x11_desktop_window(std::function<GtkWindow*()> window) {
  return std::make_unique<X11DesktopWindow>(std::move(window));
}

}  // namespace quillet::spaces
