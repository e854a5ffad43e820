/*
 * Drives the app's GTK windows by label: it moves, sizes, shows and hides them, reports their
 * geometry and state, and turns GTK signals into app events. GtkWindows hands out one lasting
 * GtkHostWindow per label, and that wrapper looks the GtkWindow up again on every call instead of
 * holding it. Leaving full screen or the maximized state is only a request to the window manager,
 * so a caller starts it, asks settling() and continues through when_settled(). The wrappers,
 * timers, pending focus-loss hides and last known frames share one WindowHandling object, built on
 * first use. install_window_events() connects the signals and has to run once the windows exist.
 */
#include "desktop/gtk_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/desktop/frame_changes.h"
#include "core/desktop/window_events.h"
#include "desktop/windows.h"
#include "lib/events.h"
#include "shell/guard.h"
#include "spaces/x11_desktops.h"

namespace quillet::desktop {
namespace {

constexpr const char* kNoWindow = "window not found";
constexpr const char* kNotRealized = "window not realized";
// How long placement waits for the window manager to end full screen or the maximized state;
// a window manager that never reports it must not stall the commands behind the placement.
constexpr guint kSettleLimitMs = 500;
// X11 sizes and positions are 16-bit.
constexpr double kMaxCoordinate = 32767;

// Clamps before rounding, so the int conversion cannot overflow: 0.4 becomes 1, 99.5 becomes 100
// and 40000 becomes 32767. The lower bound is 1 because a window cannot have an empty side.
int to_x11_size(double v) {
  return static_cast<int>(std::lround(std::clamp(v, 1.0, kMaxCoordinate)));
}
// Negative values are valid here, since a window may lie partly left of or above the origin.
int to_x11_position(double v) {
  return static_cast<int>(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<Extents> frame_extents_property(GdkWindow* gdk) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format,
                        &length, &data)) {
    // On failure GDK hands over no data, so there is nothing to free.
    return std::nullopt;
  }
  std::optional<Extents> extents;
  // Format-32 properties arrive as longs.
  if (format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
    // The four values are read as longs although each is 32 bits wide in the property, so with
    // 8-byte longs the length check above asks for 32 bytes, not 16. Reading them as 32-bit
    // integers would mix up the halves.
    const auto* v = reinterpret_cast<const long*>(data);
    extents = Extents{static_cast<double>(v[0]), static_cast<double>(v[1]),
                      static_cast<double>(v[2]), static_cast<double>(v[3])};
  }
  g_free(data);
  return extents;
}

// GDK reports the work area in logical pixels; position and size are both multiplied by the scale.
// At scale 2 an area of 1920 by 1040 at x 1920 becomes 3840 by 2080 at x 3840.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{{area.x * scale, area.y * scale, area.width * scale, area.height * scale}, scale};
}

// Signal handlers and timeouts keep a raw pointer to this object. That holds because GtkWindows
// never erases an entry, so the wrapper outlives its GtkWindow.
class GtkHostWindow : public HostWindow {
 public:
  explicit GtkHostWindow(std::string label) : label_(std::move(label)) {}

  Result<> unminimize() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    gtk_window_deiconify(w);
    return {};
  }
  // last_position_ is filled only for a window that track_position() follows; the others are left
  // to the window manager. The move has to come before the show, while the window is still hidden,
  // to count for the new mapping.
  Result<> show() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    // A window mapped again is placed anew by the window manager; the notes window comes back
    // where it was.
    if (last_position_ && !gtk_widget_get_visible(GTK_WIDGET(w)))
      gtk_window_move(w, last_position_->first, last_position_->second);
    gtk_widget_show(GTK_WIDGET(w));
    gtk_window_present(w);
    return {};
  }
  Result<> set_focus() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    // Presenting would also map a hidden window or restore a minimized one, so in those states
    // this does nothing and still reports success.
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && !(state() & GDK_WINDOW_STATE_ICONIFIED))
      gtk_window_present(w);
    return {};
  }
  Result<> hide() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    gtk_widget_hide(GTK_WIDGET(w));
    return {};
  }
  Result<> center() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // A window that is not realized yet has no GdkWindow and so no monitor of its own; the primary
    // monitor stands in.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return error_text("no screen");
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // Centres on the full monitor, not its work area. An 800 wide window on a 1920 wide monitor
    // that starts at x 1920 goes to 1920 + (1920 - 800) / 2 = 2480.
    gtk_window_move(w, screen.x + (screen.width - width) / 2,
                    screen.y + (screen.height - height) / 2);
    return {};
  }
  Result<> set_always_on_top(bool on) override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    gtk_window_set_keep_above(w, on);
    return {};
  }
  // The size goes to GTK in logical pixels, rounded and clamped but not divided by the scale,
  // whereas content_size() answers with the scale multiplied in.
  Result<> set_size(Size content) override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    // A window the user cannot resize takes its size from its content's request.
    if (!gtk_window_get_resizable(w)) {
      if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)))
        gtk_widget_set_size_request(child, to_x11_size(content.w), to_x11_size(content.h));
    }
    gtk_window_resize(w, to_x11_size(content.w), to_x11_size(content.h));
    return {};
  }
  Result<> set_position(Point outer) override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    // With the default north-west gravity the window manager puts the frame's corner here.
    gtk_window_move(w, to_x11_position(outer.x), to_x11_position(outer.y));
    return {};
  }
  Result<> leave_full_screen() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    // Noted before the request, and only if the state is really set; otherwise there is no change
    // to wait for.
    if (state() & GDK_WINDOW_STATE_FULLSCREEN) awaited_ |= GDK_WINDOW_STATE_FULLSCREEN;
    gtk_window_unfullscreen(w);
    return {};
  }
  Result<> unmaximize() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    if (state() & GDK_WINDOW_STATE_MAXIMIZED) awaited_ |= GDK_WINDOW_STATE_MAXIMIZED;
    gtk_window_unmaximize(w);
    return {};
  }
  void set_min_width(int width) override {
    GtkWindow* w = window();
    if (!w) return;
    // Drops an earlier raise that is still waiting, so that it cannot fire later and overwrite
    // this newer width.
    end_min_width_wait(false);
    // min_width_ changes only when hints are really sent, so a pending raise does not count here.
    // With 300 in force and 600 pending, a call with 500 still waits, while one with 280 applies
    // at once.
    if (width <= min_width_) return apply_min_width(w, width);
    // COMPAT(openbox 3.6, 2026-12): a larger minimum sent together with a resize makes the window
    // manager enforce it on the old size and drop the resize. Raise it once the window has its
    // new size, or after the bounded wait when the new size stays below it.
    pending_min_width_ = width;
    min_wait_window_ = w;
    min_wait_handler_ = g_signal_connect(
        w, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer data) {
          auto* self = static_cast<GtkHostWindow*>(data);
          // With 600 pending, a configure event of width 450 leaves the wait running and one of
          // 700 ends it and applies the minimum.
          if (e->width >= self->pending_min_width_) self->end_min_width_wait(true);
          return FALSE;
        }),
        this);
    min_wait_timer_ = g_timeout_add(
        kSettleLimitMs,
        +[](gpointer data) {
          auto* self = static_cast<GtkHostWindow*>(data);
          // Cleared first so that end_min_width_wait() does not remove the source that is running
          // right now; the return value ends it.
          self->min_wait_timer_ = 0;
          self->end_min_width_wait(true);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  Result<bool> is_visible() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    return Result<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
  }
  Result<bool> is_minimized() override {
    if (!window()) return error_text(kNoWindow);
    return Result<bool>(state() & GDK_WINDOW_STATE_ICONIFIED);
  }
  Result<bool> is_full_screen() override {
    if (!window()) return error_text(kNoWindow);
    return Result<bool>(state() & GDK_WINDOW_STATE_FULLSCREEN);
  }
  Result<double> scale_factor() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    return Result<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  }
  Result<Point> outer_position() override {
    GdkWindow* gdk = gdk_window();
    // Tells a missing window from one that exists but has no GdkWindow yet, which a caller may
    // meet before the first show.
    if (!gdk) return error_text(window() ? kNotRealized : kNoWindow);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const double scale = gdk_window_get_scale_factor(gdk);
    return Result<Point>({frame.x * scale, frame.y * scale});
  }
  Result<Size> content_size() override {
    GtkWindow* w = window();
    if (!w) return error_text(kNoWindow);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    return Result<Size>({width * scale, height * scale});
  }
  Extents decoration() override {
    GdkWindow* gdk = gdk_window();
    // Without a mapped window there is no frame to measure, so all four extents are zero.
    if (!gdk || !gdk_window_is_visible(gdk)) return {};
    // The window manager's own account comes first: right after a state change the frame window
    // may still have the old state's size (a maximized window's frame has no borders).
    if (auto extents = frame_extents_property(gdk)) return *extents;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
    // The fallback subtracts the content's rectangle from the frame's. With a frame at x 100, 808
    // wide, and content at x 104, 800 wide, the left is 104 - 100 = 4 and the right 100 + 808 -
    // 104 - 800 = 4. Negative differences, possible while the two are out of step, count as zero.
    const auto nonnegative = [](int v) { return static_cast<double>(std::max(0, v)); };
    return {nonnegative(x - frame.x), nonnegative(frame.x + frame.width - x - width),
            nonnegative(y - frame.y), nonnegative(frame.y + frame.height - y - height)};
  }

  Result<std::optional<Monitor>> current_monitor() override {
    using R = Result<std::optional<Monitor>>;
    GdkWindow* gdk = gdk_window();
    if (!gdk) return error_text(window() ? kNotRealized : kNoWindow);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    // A window on no known monitor is a success with an empty value, not an error.
    return R(monitor ? std::optional(monitor_of(monitor)) : std::nullopt);
  }
  Result<std::optional<Monitor>> primary_monitor() override {
    using R = Result<std::optional<Monitor>>;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    return R(monitor ? std::optional(monitor_of(monitor)) : std::nullopt);
  }
  Result<std::vector<Monitor>> all_monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    }
    return Result<std::vector<Monitor>>(std::move(monitors));
  }

  // Follows the window's frame while it is on screen.
  void track_position() {
    if (GtkWindow* w = window())
      g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), this);
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    // Events that arrive while the window is hidden are ignored, so show() gets the last place
    // where it was really visible. gtk_window_get_position() and gtk_window_move() share the same
    // reference point, so the pair can be passed back unchanged.
    if (gtk_widget_get_visible(widget)) {
      int x = 0, y = 0;
      gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
      static_cast<GtkHostWindow*>(data)->last_position_ = std::pair(x, y);
    }
    return FALSE;
  }

  // Masks out the awaited states that have ended, so a bit once cleared stays cleared until a new
  // request sets it. A window without a GdkWindow has state 0 and counts as settled.
  bool settling() override {
    awaited_ &= state();
    return awaited_ != 0;
  }

  // Runs `then` at once if the window is gone, otherwise later from the main loop. It does not
  // check settling() itself: with nothing awaited, `then` would still be held until the next state
  // event or the time limit, so ask settling() first.
  void when_settled(std::function<void()> then) override {
    GtkWindow* w = window();
    if (!w) {
      awaited_ = 0;
      then();
      return;
    }
    // Ends with whichever comes first: the state change or the time limit.
    struct Wait {
      GtkHostWindow* self;
      GObject* window;
      gulong handler = 0;
      guint timer = 0;
      std::function<void()> then;
      // The handler and the timer both point at this object, so they go before it is deleted.
      // `then` is moved to a local because it has to outlive the object, and it runs last so that
      // it may start a new wait. Clearing awaited_ keeps a state that outlasted the limit from
      // being waited for again.
      void finish() {
        g_signal_handler_disconnect(window, handler);
        if (timer) g_source_remove(timer);
        self->awaited_ = 0;
        auto run = std::move(then);
        g_object_unref(window);
        delete this;
        shell::guarded("placement", [&] { run(); });
      }
    };
    // The extra reference keeps the window valid for the disconnect in finish(), even if it is
    // destroyed during the wait.
    auto* wait = new Wait{this, G_OBJECT(g_object_ref(w)), 0, 0, std::move(then)};
    wait->handler = g_signal_connect(
        w, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState*, gpointer data) {
          auto* wt = static_cast<Wait*>(data);
          if (!wt->self->settling()) wt->finish();
          return FALSE;
        }),
        wait);
    wait->timer = g_timeout_add(
        kSettleLimitMs,
        +[](gpointer data) {
          auto* wt = static_cast<Wait*>(data);
          // Marks the timer as spent so that finish() does not remove the running source. wt is
          // deleted when finish() returns and must not be touched after it.
          wt->timer = 0;
          wt->finish();
          return G_SOURCE_REMOVE;
        },
        wait);
  }

 private:
  GtkWindow* window() const { return find_window(label_); }
  GdkWindow* gdk_window() const {
    GtkWindow* w = window();
    return w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  }
  // Zero when there is no GdkWindow, so an unrealized window reads as neither minimized, maximized
  // nor full screen.
  GdkWindowState state() const {
    GdkWindow* gdk = gdk_window();
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  }

  void apply_min_width(GtkWindow* w, int width) {
    min_width_ = width;
    // A new set of hints replaces the previous one, so the minimum height has to be sent again
    // with each width.
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = kMainMinHeight;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  // Ends the wait from any of its three ways out: the width was reached, the time ran out, or a
  // newer call replaced it, which passes false to drop the pending width. min_wait_window_ doubles
  // as the mark that a wait is running, so a call without one does nothing.
  void end_min_width_wait(bool apply) {
    if (!min_wait_window_) return;
    GtkWindow* w = std::exchange(min_wait_window_, nullptr);
    g_signal_handler_disconnect(w, min_wait_handler_);
    if (min_wait_timer_) g_source_remove(std::exchange(min_wait_timer_, 0));
    if (apply) apply_min_width(w, pending_min_width_);
  }

  std::string label_;
  std::optional<std::pair<int, int>> last_position_;
  // The minimum width last given to the window manager (the notes window's configured one at
  // first).
  int min_width_ = kMainMinWidth;
  int pending_min_width_ = 0;
  GtkWindow* min_wait_window_ = nullptr;
  gulong min_wait_handler_ = 0;
  guint min_wait_timer_ = 0;
  // States asked to end whose end the window manager has not reported yet.
  unsigned awaited_ = 0;
};

class GtkWindows : public WindowLookup {
 public:
  // Null when no such window exists at the moment, even if a wrapper from earlier is still in the
  // map. That wrapper serves again, with its remembered state, once a window with the label is
  // back.
  HostWindow* find(std::string_view label) override {
    if (!find_window(std::string(label))) return nullptr;
    auto it = windows_.find(label);
    if (it == windows_.end())
      it = windows_.emplace(std::string(label), std::make_unique<GtkHostWindow>(std::string(label)))
               .first;
    return it->second.get();
  }

 private:
  std::map<std::string, std::unique_ptr<GtkHostWindow>, std::less<>> windows_;
};

// The callback is moved to the heap and freed by the source's destroy notification, which runs
// after firing as well as after stop(), so neither path frees it by hand.
class GlibTimers : public Timers {
 public:
  Id start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          shell::guarded("timer", [&] { (*static_cast<std::function<void()>*>(data))(); });
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fire)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  // Takes only the id of a timer that is still pending; GLib treats removing an unknown source as
  // a programming error.
  void stop(Id id) override { g_source_remove(id); }
};

// Order matters: focus_loss holds a reference to timers and reaches into windows, so both are
// declared before it and destroyed after it.
struct WindowHandling {
  GtkWindows windows;
  GlibTimers timers;
  // The window is looked up when the hide falls due, so one that has closed in the meantime is
  // passed over.
  FocusLossHide focus_loss{timers, [this](const std::string& label) {
                             if (HostWindow* w = windows.find(label)) w->hide();
                           }};
  spaces::SpacesBehavior spaces;
  std::unique_ptr<spaces::DesktopWindow> main_desktops =
      spaces::x11_desktop_window([] { return find_window(kMain); });
  std::map<std::string, FrameChanges> frames;
};

// Built at the first call and kept until the process exits, which keeps the pointers and
// references handed out below valid.
WindowHandling& handling() {
  static WindowHandling h;
  return h;
}

// A focus loss only schedules the hide, so focus that returns in time, or keep_window_open(), can
// still cancel it.
void on_focus_event(const char* label, WindowEvent event) {
  switch (window_event_action(label, event, false)) {
    case EventAction::HideSoon:
      handling().focus_loss.focus_lost(label);
      break;
    case EventAction::CancelHide:
      handling().focus_loss.cancel(label);
      break;
    default:
      break;
  }
}

}  // namespace

WindowLookup& gtk_windows() { return handling().windows; }
spaces::DesktopWindow* main_window_desktops() { return handling().main_desktops.get(); }
spaces::SpacesBehavior& spaces_behavior() { return handling().spaces; }

void keep_window_open(const std::string& label) { handling().focus_loss.cancel(label); }

// Tells the window's page of its moves and resizes, each as its own event without payload.
static gboolean on_frame_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  // The first event for a label creates its entry in frames; later ones are compared with the
  // frame stored there. One event can report both a move and a resize, and then both are sent.
  shell::guarded("window frame", [&] {
    const std::string label = static_cast<const char*>(data);
    const FrameChange change = handling().frames[label].update({e->x, e->y, e->width, e->height});
    if (change.moved) emit_event("window:moved", nullptr, label);
    if (change.resized) emit_event("window:resized", nullptr, label);
  });
  // FALSE lets GTK and the other handlers of the same signal see the event too.
  return FALSE;
}

void install_window_events(App&) {
  // The downcast holds because the map behind find() stores only GtkHostWindow objects.
  if (auto* main = static_cast<GtkHostWindow*>(handling().windows.find(kMain)))
    main->track_position();
  // The signals get the label pointer itself, not a copy, so a label in these lists has to live as
  // long as the connection. A window that does not exist yet is skipped and not connected later.
  for (const char* label : {kMain, kQuick, kPreview}) {
    if (GtkWindow* window = find_window(label))
      g_signal_connect(window, "configure-event", G_CALLBACK(on_frame_configure),
                       const_cast<char*>(label));
  }
  // The notes window is left out on purpose of this list: it stays open when it loses the focus.
  for (const char* label : {kQuick, kPreview}) {
    GtkWindow* window = find_window(label);
    if (!window) continue;
    g_signal_connect(window, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer data) {
                       shell::guarded("focus lost", [&] {
                         on_focus_event(static_cast<const char*>(data), WindowEvent::FocusLost);
                       });
                       return FALSE;
                     }),
                     const_cast<char*>(label));
    g_signal_connect(window, "focus-in-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer data) {
                       shell::guarded("focus back", [&] {
                         on_focus_event(static_cast<const char*>(data), WindowEvent::FocusGained);
                       });
                       return FALSE;
                     }),
                     const_cast<char*>(label));
  }
}

}  // namespace quillet::desktop
