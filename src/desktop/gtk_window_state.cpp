#include "desktop/gtk_window_state.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <vector>

#include "core/desktop/window_state.h"
#include "shell/app_paths.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"

namespace quillet::desktop {
namespace {

struct Tracked {
  SavedFrame frame;
  bool known = false;
};

std::map<std::string, Tracked>& tracked() {
  static std::map<std::string, Tracked> map;
  return map;
}

std::string state_path() { return shell::app_config_dir() + "/" + kWindowStateFile; }

// The file's text; empty (as if absent) when it is missing, not a regular file or larger than a
// window state can be. O_NONBLOCK: a named pipe in its place must not hang the app.
std::string read_state_file() {
  const int fd = open(state_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      if (out.size() > kMaxWindowStateBytes) {
        out.clear();
        break;
      }
    }
  }
  close(fd);
  return out;
}

std::vector<MonitorRect> monitors(GtkWindow* window) {
  std::vector<MonitorRect> out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

void remember(GtkWindow* window, const std::string& label) {
  Tracked& t = tracked()[label];
  const bool maximized = gtk_window_is_maximized(window);
  // A maximized window keeps the frame it had before, so that unmaximizing after a restart
  // returns to it.
  if (!maximized) {
    gtk_window_get_position(window, &t.frame.x, &t.frame.y);
    gtk_window_get_size(window, &t.frame.width, &t.frame.height);
  }
  t.frame.maximized = maximized;
  t.known = true;
}

}  // namespace

void restore_window_frame(GtkWindow* window, const std::string& label) {
  auto frame = read_saved_frame(read_state_file(), label);
  if (!frame) return;
  const auto screens = monitors(window);
  if (!lies_on_a_monitor(*frame, screens)) return;
  gtk_window_move(window, frame->x, frame->y);
  gtk_window_resize(window, frame->width, frame->height);
  if (frame->maximized) gtk_window_maximize(window);
  tracked()[label] = {*frame, true};
}

void track_window_frame(GtkWindow* window, const std::string& label) {
  auto* name = new std::string(label);
  auto on_change = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
    shell::guarded("window frame",
                   [&] { remember(GTK_WINDOW(widget), *static_cast<std::string*>(data)); });
    return FALSE;
  };
  g_signal_connect_data(
      window, "configure-event", G_CALLBACK(on_change), name,
      [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, GConnectFlags(0));
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_change), name);
}

void save_window_frame(const std::string& label) {
  auto it = tracked().find(label);
  if (it == tracked().end() || !it->second.known) return;
  g_mkdir_with_parents(shell::app_config_dir().c_str(), 0700);
  const std::string text = with_saved_frame(read_state_file(), label, it->second.frame);
  // Written beside the file and moved over it, so a crash leaves the old or the new frame.
  g_file_set_contents(state_path().c_str(), text.c_str(), static_cast<gssize>(text.size()),
                      nullptr);
}

}  // namespace quillet::desktop
