#include "desktop/windows.h"

#include <memory>

#include "core/desktop/window_events.h"
#include "desktop/gtk_window.h"
#include "desktop/gtk_window_state.h"
#include "shell/asset_scheme.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/startup_trace.h"
#include "shell/web_views.h"
#include "uninstall/finish.h"

namespace quillet::desktop {
namespace {

GdkRGBA parse_colour(const std::string& text) {
  GdkRGBA colour{0, 0, 0, 1};
  gdk_rgba_parse(&colour, text.c_str());
  return colour;
}

bool is_minimized(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

gboolean on_main_close(GtkWidget* widget, GdkEvent*, gpointer data) {
  return shell::guarded("close request", [&]() -> gboolean {
    auto* app = static_cast<App*>(data);
    save_window_frame("main");
    std::optional<bool> pending;
    if (app->states) {
      pending = app->states->get<uninstall::UninstallState>().with(
          [](auto& s) { return s.pending.has_value(); });
    }
    if (window_event_action(kMain, WindowEvent::CloseRequested, pending) ==
        EventAction::FinishUninstallAndExit) {
      uninstall::finish_pending_uninstall(*app);
      g_application_quit(G_APPLICATION(app->gtk));
      return FALSE;
    }
    // Closing the notes window only hides it; the app keeps running.
    gtk_widget_hide(widget);
    return TRUE;
  });
}

// Pages loading at the same time slow each other down (they share the cores, and the host's main
// thread answers all their requests). The notes window loads first; the quick-entry window
// loads as soon as the notes window's editor is ready (it must be ready to show at its shortcut's
// press), or after this long when that page never says so.
constexpr int kQuickPageWaitMs = 3000;

void load_after_main_is_ready(WebKitWebView* main, WebKitWebView* later) {
  g_signal_connect(
      main, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
        shell::guarded("page order", [&] {
          if (event != WEBKIT_LOAD_FINISHED) return;
          auto* waiting = WEBKIT_WEB_VIEW(p);
          if (!shell::has_deferred_page(waiting)) return;
          std::shared_ptr<WebKitWebView> held(WEBKIT_WEB_VIEW(g_object_ref(waiting)),
                                              [](WebKitWebView* v) { g_object_unref(v); });
          shell::when_editor_ready(view, kQuickPageWaitMs, [held](std::optional<double>) {
            shell::load_deferred_page(held.get());
          });
        });
      }),
      later);
}

gboolean on_active_changed(GtkWindow* window, GParamSpec*, gpointer data) {
  shell::guarded("activation", [&] {
    if (gtk_window_is_active(window)) on_app_did_become_active(*static_cast<App*>(data));
  });
  return FALSE;
}

// The active keyboard grab the settings panel holds while it records a shortcut: it takes the
// keys before other programs' passive grabs do, so the panel sees a combination that another
// program holds and can report it as taken. It ends with the recording, and by itself when the
// window is hidden or its page reloads or dies, so the keyboard is never left held.
GtkWindow* keyboard_grabbed_by = nullptr;

void end_keyboard_grab() {
  if (!keyboard_grabbed_by) return;
  GtkWidget* widget = GTK_WIDGET(keyboard_grabbed_by);
  keyboard_grabbed_by = nullptr;
  gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
}

void watch_for_grab_end(GtkWindow* window) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_signal_connect(window, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer) { end_keyboard_grab(); }),
                   nullptr);
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  if (!view || !WEBKIT_IS_WEB_VIEW(view)) return;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_STARTED) end_keyboard_grab();
                   }),
                   nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     end_keyboard_grab();
                   }),
                   nullptr);
}

Outcome grab_keyboard(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !gtk_widget_get_mapped(widget)) return failure("window not shown");
  if (keyboard_grabbed_by == window) return success();
  end_keyboard_grab();
  watch_for_grab_end(window);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  // Owner events: keys still go to whichever window of the app has the focus.
  if (gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    return failure("the keyboard is held by another program");
  }
  keyboard_grabbed_by = window;
  return success();
}

}  // namespace

GtkWindow* find_window(const std::string& label) {
  WebKitWebView* view = shell::find_web_view(label);
  return view ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))) : nullptr;
}

void create_windows(App& app, shell::WebBridge& bridge, WebKitWebContext* context) {
  WebKitWebView* first = nullptr;  // the notes window's
  for (const auto& config : app.context->windows) {
    GtkWidget* widget = gtk_application_window_new(app.gtk);
    GtkWindow* window = GTK_WINDOW(widget);
    // The app menu bar belongs to the notes window; GTK leaves it out there too when the
    // desktop shows the app's menu itself.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), config.label == "main");
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    if (config.min_size) {
      GdkGeometry hints{};
      hints.min_width = config.min_size->first;
      hints.min_height = config.min_size->second;
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    // Each window's page runs in a web process of its own, started by its page's first load:
    // a note that takes its process down leaves quick entry working, and nothing but the notes
    // page competes for the machine while the app starts. A view made "related" to a hidden
    // window's view starts that view's process at once, while the notes page's starts (and
    // with composited pages that early process crashed before its page had loaded). All of
    // them keep one storage (the context's data manager).
    WebKitWebView* view = bridge.create_view(config.label, context);
    if (config.label == "main" && !first) first = view;
    // A window that cannot be resized takes its size from its content's request.
    if (!config.resizable)
      gtk_widget_set_size_request(GTK_WIDGET(view), config.width, config.height);
    if (config.background) {
      const GdkRGBA colour = parse_colour(*config.background);
      webkit_web_view_set_background_color(view, &colour);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    shell::trace_window_startup(window, view, config.label);
    const std::string uri = std::string(shell::kAppOrigin) + config.page;
    if (config.label == "main") {
      webkit_web_view_load_uri(view, uri.c_str());
    } else {
      // A hidden window's page loads later (see load_after_main_is_ready), or when the window is
      // first shown, whichever comes first: the preview window's only when it is first used.
      shell::defer_page(view, uri);
      g_signal_connect(widget, "map", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                         shell::load_deferred_page(WEBKIT_WEB_VIEW(p));
                       }),
                       view);
      if (config.label == "quick" && first) load_after_main_is_ready(first, view);
    }
    gtk_widget_show(GTK_WIDGET(view));

    if (config.label == "main") {
      restore_window_frame(window, config.label);
      track_window_frame(window, config.label);
      g_signal_connect(window, "delete-event", G_CALLBACK(on_main_close), &app);
    } else {
      // Never destroyed: closing hides.
      g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    }
    if (config.visible) {
      gtk_widget_show(widget);
    } else {
      gtk_widget_realize(widget);
    }
    shell::trace_startup(config.label + "-window-created");
  }
}

void show_main_window(App&) { show_main_window(gtk_windows()); }

bool is_window_visible(const std::string& label) { return is_window_visible(gtk_windows(), label); }

void observe_app_activation(App& app) {
  // GTK has no notice for the app as a whole: any of its windows becoming active stands for it.
  for (const char* label : {"main", "quick", "preview"}) {
    if (GtkWindow* window = find_window(label)) {
      g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), &app);
    }
  }
}

void on_app_did_become_active(App&) { on_app_did_become_active(gtk_windows()); }

Outcome GtkShellHost::window_operation(const std::string& label, std::string_view op) {
  GtkWindow* window = find_window(label);
  if (!window) return failure("window not found");
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (op == "hide") return gtk_widget_hide(widget), success();
  if (op == "show") return gtk_widget_show(widget), gtk_window_present(window), success();
  if (op == "set_focus") {
    if (gtk_widget_get_visible(widget) && !is_minimized(window)) gtk_window_present(window);
    return success();
  }
  if (op == "is_visible") return success(is_window_visible(label));
  if (op == "is_focused") return success(static_cast<bool>(gtk_window_is_active(window)));
  if (op == "is_maximized") return success(static_cast<bool>(gtk_window_is_maximized(window)));
  if (op == "is_minimized") return success(is_minimized(window));
  if (op == "title")
    return success(std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
  if (op == "scale_factor") return success(scale);
  if (op == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return success(dark ? "dark" : "light");
  }
  if (op == "inner_size") {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return success({{"width", w * scale}, {"height", h * scale}});
  }
  if (op == "inner_position") {
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return success({{"x", x * scale}, {"y", y * scale}});
  }
  if (op == "outer_size" || op == "outer_position") {
    GdkRectangle frame{};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    if (op == "outer_size")
      return success({{"width", frame.width * scale}, {"height", frame.height * scale}});
    return success({{"x", frame.x * scale}, {"y", frame.y * scale}});
  }
  if (op == "toggle_maximize") {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    return success();
  }
  if (op == "grab_keyboard") return grab_keyboard(window);
  if (op == "ungrab_keyboard") {
    if (keyboard_grabbed_by == window) end_keyboard_grab();
    return success();
  }
  if (op == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    return success();
  }
  return failure("Command window|" + std::string(op) + " not found");
}

Outcome GtkShellHost::set_theme(const std::string&, const std::optional<std::string>& theme) {
  // GTK keeps one theme preference for the whole app; null returns to what the system chose.
  static const gboolean system_dark = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
  }();
  const gboolean dark = theme ? *theme == "dark" : system_dark;
  // Setting it, even to the value it has, makes GTK load its theme again for every window: tens
  // of milliseconds of the main loop while the notes page starts and asks for its theme.
  gboolean current = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  return success();
}

Outcome GtkShellHost::set_zoom(const std::string& label, double factor) {
  WebKitWebView* view = shell::find_web_view(label);
  if (!view) return failure("window not found");
  webkit_web_view_set_zoom_level(view, factor);
  return success();
}

namespace {

Outcome launch(const std::string& uri) {
  shell::GErrorOut error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
    return failure(error.message());
  return success();
}

std::string file_uri(const std::string& path) {
  shell::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : std::string();
}

}  // namespace

Outcome GtkShellHost::open_url(const std::string& url) { return launch(url); }

Outcome GtkShellHost::open_with_default(const std::string& path, const std::string& content_type) {
  shell::GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(content_type.c_str(), FALSE));
  if (!app) return failure("no application opens files of type " + content_type);
  shell::GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GdkDisplay* display = gdk_display_get_default();
  shell::GObjectPtr<GdkAppLaunchContext> context(
      display ? gdk_display_get_app_launch_context(display) : nullptr);
  // The application's own command line with the file as one argument: no shell in between.
  GList files{file.get(), nullptr, nullptr};
  shell::GErrorOut error;
  if (!g_app_info_launch(app.get(), &files, context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr,
                         error.out()))
    return failure(error.message());
  return success();
}

Outcome GtkShellHost::reveal_item(const std::string& path) {
  // Opening the folder that holds the item is what every file manager understands.
  shell::GCharPtr folder(g_path_get_dirname(path.c_str()));
  const std::string uri = file_uri(folder.get());
  if (uri.empty()) return failure("invalid path");
  return launch(uri);
}

}  // namespace quillet::desktop
