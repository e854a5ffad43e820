#include "desktop/quick_entry.h"

#include <gtk/gtk.h>

#include <memory>

#include "desktop/quick_shortcut.h"
#include "desktop/windows.h"
#include "desktop/x11_hotkey.h"

namespace quillet::desktop {
namespace {

// The quick-entry window through GTK, for the few operations quick entry needs.
// COMPAT(2026-12): stands in until the window module's GTK windows are wired in here through
// `use_quick_windows`; everything else answers "not available".
class GtkQuickWindow : public HostWindow {
 public:
  explicit GtkQuickWindow(GtkWindow* window) : window_(window) {}
  GtkWindow* window() const { return window_; }

  Status show() override {
    gtk_widget_show(widget());
    gtk_window_present(window_);
    return {};
  }
  Status set_focus() override {
    if (gtk_widget_get_visible(widget())) gtk_window_present(window_);
    return {};
  }
  Status hide() override {
    gtk_widget_hide(widget());
    return {};
  }
  Status center() override {
    GdkDisplay* display = gtk_widget_get_display(widget());
    GdkWindow* gdk = gtk_widget_get_window(widget());
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return "no screen";
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    gtk_window_move(window_, screen.x + (screen.width - w) / 2, screen.y + (screen.height - h) / 2);
    return {};
  }
  Result<bool> is_visible() override { return Result<bool>::ok(gtk_widget_get_visible(widget())); }

  Status unminimize() override { return kNo; }
  Status set_always_on_top(bool) override { return kNo; }
  Status set_size(Size) override { return kNo; }
  Status set_position(Point) override { return kNo; }
  Status leave_full_screen() override { return kNo; }
  Status unmaximize() override { return kNo; }
  void set_min_width(int) override {}
  Result<bool> is_minimized() override { return Result<bool>::fail(kNo); }
  Result<bool> is_full_screen() override { return Result<bool>::fail(kNo); }
  Result<double> scale_factor() override { return Result<double>::fail(kNo); }
  Result<Point> outer_position() override { return Result<Point>::fail(kNo); }
  Result<Size> content_size() override { return Result<Size>::fail(kNo); }
  Extents decoration() override { return {}; }
  Result<std::optional<Monitor>> current_monitor() override { return Result<std::optional<Monitor>>::fail(kNo); }
  Result<std::optional<Monitor>> primary_monitor() override { return Result<std::optional<Monitor>>::fail(kNo); }
  Result<std::vector<Monitor>> all_monitors() override { return Result<std::vector<Monitor>>::fail(kNo); }
  bool settling() override { return false; }
  void when_settled(std::function<void()> then) override { then(); }

 private:
  static constexpr const char* kNo = "not available";
  GtkWidget* widget() const { return GTK_WIDGET(window_); }
  GtkWindow* window_;
};

class GtkQuickWindows : public WindowLookup {
 public:
  HostWindow* find(std::string_view label) override {
    if (label != kQuick) return nullptr;
    GtkWindow* window = find_window(kQuick);
    if (!window) return nullptr;
    if (!quick_ || quick_->window() != window) quick_ = std::make_unique<GtkQuickWindow>(window);
    return quick_.get();
  }

 private:
  std::unique_ptr<GtkQuickWindow> quick_;
};

struct QuickEntry {
  GtkQuickWindows own_windows;
  WindowLookup* windows = &own_windows;
  std::function<void()> keep_quick_window;
  std::unique_ptr<X11HotKeys> hot_keys;
};

QuickEntry& quick_entry() {
  static QuickEntry q;
  return q;
}

// The hot key facility, created on first use: the handler needs the running app.
X11HotKeys& hot_keys(App& app) {
  QuickEntry& q = quick_entry();
  if (!q.hot_keys) {
    q.hot_keys = std::make_unique<X11HotKeys>([&app](const HotKey& key, KeyState state) {
      QuickEntry& entry = quick_entry();
      on_quick_shortcut(app.states->get<QuickShortcut>(), *entry.windows, entry.keep_quick_window, key, state);
    });
  }
  return *q.hot_keys;
}

}  // namespace

std::optional<std::string> register_quick_shortcut(App& app) {
  const HotKey initial = default_quick_hot_key();
  if (std::string error = hot_keys(app).add(initial); !error.empty()) return error;
  return std::nullopt;
}

std::optional<std::string> change_quick_shortcut(App& app, std::string_view accelerator) {
  return set_quick_shortcut(app.states->get<QuickShortcut>(), hot_keys(app), accelerator);
}

void show_quick_window(App&) { show_quick_window(*quick_entry().windows); }

void use_quick_windows(WindowLookup* windows, std::function<void()> keep_quick_window) {
  QuickEntry& q = quick_entry();
  q.windows = windows ? windows : &q.own_windows;
  q.keep_quick_window = std::move(keep_quick_window);
}

}  // namespace quillet::desktop
