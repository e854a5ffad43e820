#include "lib/run.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/app_paths.h"
#include "shell/asset_scheme.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/test_hooks.h"
#include "shell/web_views.h"

namespace quillet {
namespace {

struct Host {
  shell::GObjectPtr<WebKitWebContext> context;
};

Host& host() {
  static Host h;
  return h;
}

WebKitWebContext* make_context() {
  const std::string data = shell::app_data_dir() + "/webkit";
  const std::string cache = shell::app_cache_dir() + "/webkit";
  // One persistent data manager for all windows: local storage survives restarts and is
  // shared by every window of the app.
  shell::GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
      nullptr)));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  // Notes are untrusted content: keep the web process sandboxed.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  shell::register_asset_scheme(context, "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'");
  return context;
}

void on_activate(GtkApplication* app, gpointer) {
  shell::guarded("activate", [&] {
    if (auto* view = shell::find_web_view("main")) {
      gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
      return;
    }
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), shell::kProductName);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    GdkGeometry min{};
    min.min_width = 420;
    min.min_height = 300;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &min, GDK_HINT_MIN_SIZE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host().context.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    shell::register_web_view("main", view);
    webkit_web_view_load_uri(view, (std::string(shell::kAppOrigin) + "/index.html").c_str());
    gtk_widget_show_all(window);
  });
}

void on_open(GApplication* app, GFile**, gint, const gchar*, gpointer) {
  shell::guarded("open", [&] { on_activate(GTK_APPLICATION(app), nullptr); });
}

}  // namespace

int run(int argc, char** argv) {
  // Global shortcuts, keep-above and window positions need X11; under Wayland run through
  // XWayland unless the user chose a backend.
  g_setenv("GDK_BACKEND", "x11", FALSE);
  shell::GObjectPtr<GtkApplication> app(
      gtk_application_new(shell::kAppIdentifier, G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(app.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                     shell::guarded("startup", [] {
                       host().context.reset(make_context());
                       shell::start_test_hooks();
                     });
                   }),
                   nullptr);
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(app.get(), "open", G_CALLBACK(on_open), nullptr);
  return g_application_run(G_APPLICATION(app.get()), argc, argv);
}

}  // namespace quillet
