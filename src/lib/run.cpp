#include "lib/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/event_hub.h"
#include "core/bridge/shell_ops.h"
#include "core/deep_link.h"
#include "core/uninstall/uninstall.h"
#include "desktop/gtk_window.h"
#include "desktop/gtk_window_state.h"
#include "desktop/menus.h"
#include "desktop/quick_entry.h"
#include "desktop/windows.h"
#include "lib/events.h"
#include "lib/host_commands.h"
#include "shell/app_paths.h"
#include "shell/asset_scheme.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/main_thread.h"
#include "shell/startup_trace.h"
#include "shell/test_hooks.h"
#include "shell/web_views.h"
#include "shell/webkit_bridge.h"
#include "shell/window_icon.h"
#include "store/secret_store.h"
#include "uninstall/finish.h"
#include "updater/host_updates.h"
#include "voice/voice_host.h"

namespace quillet {
namespace {

// Task commands wait on devices and the network, not on the CPU; a few threads serve them.
constexpr int kTaskThreads = 4;
constexpr guint kWebProcessMemoryBudgetMb = 384;
constexpr double kWebProcessStrictShare = 0.8;
constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "quillet: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Everything the running host holds, in the order start-up makes it.
struct Host {
  std::string invoke_key;
  States states;
  std::optional<AppContext> context;
  App app;
  shell::GObjectPtr<GtkApplication> gtk;
  shell::GObjectPtr<WebKitWebContext> web_context;
  std::unique_ptr<shell::EventHub> events;
  std::unique_ptr<desktop::GtkShellHost> shell_host;
  std::unique_ptr<shell::ShellOperations> shell_ops;
  std::unique_ptr<updater::HostUpdates> updates;
  // The executable to run in this process once the loop has ended ("process|restart").
  std::optional<std::string> restart_into;
  std::unique_ptr<HostCommands> commands;
  std::unique_ptr<shell::WorkerPool> workers;
  std::unique_ptr<shell::WorkerPool> files;
  std::unique_ptr<BridgeDispatcher> dispatcher;
  std::unique_ptr<shell::WebBridge> bridge;
  bool started = false;
  bool listening_for_links = false;
};

Host& host() {
  static Host h;
  return h;
}

AppContext build_context_on_its_own_thread() {
  struct Job {
    std::optional<AppContext> context;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->context = generated_context();
          j->context->assets = shell::embedded_assets();
        } catch (const std::exception& e) {
          j->error = e.what();
        } catch (...) {
          j->error = "unknown error";
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (created != 0) fatal("unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "quillet-config");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the application context failed during its creation: " + job.error);
  return std::move(*job.context);
}

WebKitWebContext* make_web_context() {
  const std::string data = shell::app_data_dir() + "/webkit";
  const std::string cache = shell::app_cache_dir() + "/webkit";
  // One persistent data manager for all windows: local storage survives restarts and is
  // shared by every window of the app.
  // WebKit's side in this process opens an EGL display while these are made, which loads the
  // whole GL driver (with the software driver, libLLVM: about 10 MB of relocated pages) although
  // this process only copies the pages' painted frames to the screen. It finds no EGL driver here
  // and takes the frames through shared memory; the web processes start later, with the
  // environment as it was, and keep their GL.
  const char* drivers_variable = "__EGL_VENDOR_LIBRARY_FILENAMES";
  const char* user_drivers = g_getenv(drivers_variable);
  const std::optional<std::string> saved_drivers =
      user_drivers ? std::optional<std::string>(user_drivers) : std::nullopt;
  g_setenv(drivers_variable, "/nonexistent/quillet-no-egl-driver.json", TRUE);
  shell::GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  // A page of ours needs about 80 MB, but left to its defaults WebKit starts freeing memory in
  // a web process only past 1 GB, so a session of typing piles up garbage, freed pages and
  // compiled code (in a few minutes 180 MB grew to 260 MB, with only 20 MB of live script
  // objects). On this budget a web process past a third of it empties its caches and gives
  // freed pages back to the system every half minute. Past four fifths it also drops all
  // compiled code and collects garbage; that point stays well above a 10,000-line note (about
  // 190 MB), where doing it every half minute would slow typing while the code is compiled
  // again. These are thresholds for clean-ups, not a cap: no process is ever killed for them.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>
      pressure(webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryBudgetMb);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), kWebProcessStrictShare);
  WebKitWebContext* web = WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), "memory-pressure-settings",
      pressure.get(), nullptr));
  if (saved_drivers) {
    g_setenv(drivers_variable, saved_drivers->c_str(), TRUE);
  } else {
    g_unsetenv(drivers_variable);
  }
  // Notes are untrusted content: keep the web process sandboxed.
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  return web;
}

shell::Folders app_folders() {
  shell::Folders f;
  f.home = g_get_home_dir();
  f.document = shell::documents_dir();
  f.notes = shell::notes_dir();
  f.app_config = shell::app_config_dir();
  f.app_data = shell::app_data_dir();
  f.app_local_data = shell::app_data_dir();
  f.app_cache = shell::app_cache_dir();
  f.app_log = shell::app_log_dir();
  return f;
}

void on_startup(GApplication*, gpointer) {
  shell::guarded("startup", [] {
    shell::trace_startup("gtk-ready");
    Host& h = host();
    shell::GObjectPtr<GdkPixbuf> icon(shell::window_icon());
    gtk_window_set_default_icon(icon.get());
    h.web_context.reset(make_web_context());
    shell::trace_startup("web-context");
    h.events = std::make_unique<shell::EventHub>(
        [](const std::string& window, std::uint64_t id, const std::string& payload) {
          if (host().bridge) host().bridge->deliver(window, id, payload);
        });
    h.shell_host = std::make_unique<desktop::GtkShellHost>(nullptr);
    h.shell_ops = std::make_unique<shell::ShellOperations>(
        shell::AppInfo{h.context->product_name, h.context->version, h.context->identifier},
        app_folders(), *h.shell_host, *h.events);
    h.updates = std::make_unique<updater::HostUpdates>(*h.context, [](std::string executable) {
      host().restart_into = std::move(executable);
      g_application_quit(G_APPLICATION(host().gtk.get()));
    });
    h.shell_ops->set_updates(h.updates.get());
    h.commands = std::make_unique<HostCommands>(h.app);
    h.workers = std::make_unique<shell::WorkerPool>(kTaskThreads);
    // One thread: file operations keep the order in which the pages sent them.
    h.files = std::make_unique<shell::WorkerPool>(1);
    h.dispatcher = std::make_unique<BridgeDispatcher>(h.invoke_key, *h.commands, *h.shell_ops,
                                                      *h.workers, *h.files);
    shell::PageRequests requests;
    requests.key = h.invoke_key;
    requests.open = [](const std::string& window, std::string_view path) {
      return host().shell_ops->open_for_reading(window, path);
    };
    requests.write = [](const std::string& window, std::string path, std::string bytes,
                        shell::PageRequests::Answer answer) {
      host().files->run(
          [window, path = std::move(path), bytes = std::move(bytes), answer = std::move(answer)] {
            answer(run_guarded([&] { return host().shell_ops->write_bytes(window, path, bytes); }));
          });
    };
    requests.call = [](const std::string& window, std::string message,
                       shell::PageRequests::Envelope answer) {
      host().dispatcher->handle(window, message,
                                Reply([answer](const std::string& envelope) { answer(envelope); }));
    };
    requests.call_with_body = [](const std::string& window, std::string message, std::string text,
                                 shell::PageRequests::Envelope answer) {
      host().dispatcher->handle_with_body(
          window, std::move(message), std::move(text),
          Reply([answer](const std::string& envelope) { answer(envelope); }));
    };
    shell::register_asset_scheme(h.web_context.get(), h.context->content_security_policy,
                                 std::move(requests));
    h.bridge = std::make_unique<shell::WebBridge>(
        h.invoke_key, dump_json(page_services(*h.context)), *h.dispatcher, *h.events);
    shell::start_test_hooks();
  });
}

// Runs the executable in this same process, after the loop ended the normal way. A new process
// would find this one still holding the app's bus name and hand its launch over to it.
void restart_process(const std::string& executable) {
  std::fflush(nullptr);
  char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
  execv(executable.c_str(), argv);
  std::fprintf(stderr, "quillet: could not restart into %s: %s\n", executable.c_str(),
               g_strerror(errno));
}

// Start-up decodes every page's scripts and styles (a few megabytes) and frees them once the
// pages have them; the allocator keeps such freed memory for reuse. Once the quick-entry page,
// the last one loaded at start, has loaded, that memory goes back to the system.
void release_memory_after_start() {
  static int handler_tag;
  WebKitWebView* last = shell::find_web_view("quick");
  if (!last) return;
  g_signal_connect(last, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     g_signal_handlers_disconnect_by_data(view, &handler_tag);
                     // A moment later: the page's last answers are freed after the load ends.
                     g_timeout_add_seconds(
                         1,
                         +[](gpointer) -> gboolean {
                           malloc_trim(0);
                           return G_SOURCE_REMOVE;
                         },
                         nullptr);
                   }),
                   &handler_tag);
}

void first_launch(const std::vector<std::string>& links) {
  Host& h = host();
  h.started = true;
  h.shell_host->set_start_urls(links.empty() ? json(nullptr) : json(links));
  // Before any window exists: a GTK 3 window decides on its menu bar when it is realized.
  if (auto error = desktop::build_app_menu(h.app))
    fatal("error while setting up the application: " + *error);
  desktop::create_windows(h.app, *h.bridge, h.web_context.get());
  shell::trace_startup("windows-created");
  release_memory_after_start();
  // The notes page reads the session's secret as it starts: the keyring then is already running.
  store::connect_secret_service_in_background();
  if (auto error = setup_app(h.app)) fatal("error while setting up the application: " + *error);
  shell::trace_startup("set-up");
}

// Every launch reaches the first process here: its own at start, later ones from their command
// lines (GApplication keeps one instance per session).
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer) {
  return shell::guarded("command line", [&] {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    g_strfreev(argv);
    const auto links = deep_links_in(args);
    Host& h = host();
    if (!h.started) {
      first_launch(links);
    } else if (links.empty()) {
      on_run_event(h.app, RunEvent::Reopen);
    } else {
      const std::string payload = dump_json(json(links));
      h.events->emit(kDeepLinkEvent, payload);
      if (h.listening_for_links) on_open_url(h.app, payload);
    }
    return 0;
  });
}

// After the loop, while the process still has everything the tasks use: what commands started
// is cancelled, then the pools finish what they hold (every task is bounded, and the file
// thread's writes complete) and their threads are joined. Nothing waits during static
// destruction. The bridge and the dispatcher stay: the web views' handlers still point at them.
void shut_down(Host& h) {
  if (h.commands) h.commands->shutdown();
  h.workers.reset();
  h.files.reset();
}

void on_shutdown(GApplication*, gpointer) {
  shell::guarded("shutdown", [] {
    desktop::save_window_frame("main");
    voice::cancel_recording_at_quit();
  });
}

}  // namespace

void emit_event(const std::string& event, const json& payload,
                const std::optional<std::string>& to) {
  std::string text = dump_json(payload);
  shell::post_to_main([event, text = std::move(text), to] {
    if (host().events) host().events->emit(event, text, to);
  });
}

void on_open_url(App& app, const std::string& payload) {
  if (read_url_list(payload)) desktop::show_main_window(app);
}

void on_run_event(App& app, RunEvent event) {
  switch (event) {
    case RunEvent::Exit:
      uninstall::finish_pending_uninstall(app);
      break;
    case RunEvent::Reopen:
      desktop::show_main_window(app);
      break;
    case RunEvent::Other:
      break;
  }
}

std::optional<std::string> setup_app(App& app) {
  desktop::install_window_events(app);
  // TLS comes from GLib's networking module, which needs no provider installed by the app.
  // The app menu is already set (first_launch).
  if (auto error = desktop::register_quick_shortcut(app)) {
    std::fprintf(stderr, "quick-entry hotkey unavailable: %s\n", error->c_str());
  }
  if (auto error = desktop::build_tray_menu(app)) return error;
  host().listening_for_links = true;
  desktop::observe_app_activation(app);
  return std::nullopt;
}

int run(int argc, char** argv) {
  // The removal after an uninstall runs this executable once more, with nothing of the app.
  if (argc >= 2 && argv[1] == uninstall::kRemoveAfterExit)
    return uninstall::run_exit_remover(std::vector<std::string>(argv + 2, argv + argc));
  Host& h = host();
  // 1. The shell: the bridge's key for this launch. Global shortcuts, keep-above and window
  // positions need X11; under Wayland run through XWayland unless the user chose a backend.
  shell::trace_startup("host-start");
  h.invoke_key = shell::random_invoke_key();
  g_setenv("GDK_BACKEND", "x11", FALSE);
  // Nothing of ours draws with GL (the pages paint in their own processes); GDK would otherwise
  // load the GL driver at start only to list GL visuals.
  g_setenv("GDK_GL", "disable", FALSE);
  // 2-4. The shell's parts (deep links, files, opener, app menu, quick shortcut, window state),
  // the four shared states (members of the host) and the dispatcher are wired when the app
  // starts, below, with the updater and the process restart.
  // 5. The configuration, on a thread of its own with a large stack.
  h.context = build_context_on_its_own_thread();
  shell::apply_test_settings(*h.context);
  shell::trace_startup("context");
  // 6. The app.
  h.gtk.reset(
      gtk_application_new(h.context->identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  if (!h.gtk) fatal("error while building the application: invalid application identifier");
  h.app = App{h.gtk.get(), &*h.context, &h.states};
  g_signal_connect(h.gtk.get(), "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(h.gtk.get(), "command-line", G_CALLBACK(on_command_line), nullptr);
  g_signal_connect(h.gtk.get(), "shutdown", G_CALLBACK(on_shutdown), nullptr);
  // A polite request to stop ends the loop the normal way, so exit work still runs.
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer app) -> gboolean {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_CONTINUE;
        },
        h.gtk.get());
  }
  // 7. The event loop.
  const int status = g_application_run(G_APPLICATION(h.gtk.get()), argc, argv);
  if (h.started) on_run_event(h.app, RunEvent::Exit);
  shut_down(h);
  if (h.restart_into) restart_process(*h.restart_into);
  return status;
}

}  // namespace quillet
