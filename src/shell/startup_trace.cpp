#include "shell/startup_trace.h"

#include <cstdio>

#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/web_views.h"

namespace quillet::shell {
namespace {

void print_step(const std::string& step, double ms) {
  std::fprintf(stderr, "quillet-startup %s %.1f\n", step.c_str(), ms);
  std::fflush(stderr);
}

double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Long enough for the slowest machine the benchmark runs on; the trace reports a miss.
constexpr int kEditorReadyWaitMs = 60000;

struct Label {
  std::string text;
  bool mapped = false;
};

}  // namespace

bool startup_trace_enabled() {
  static const bool enabled = g_getenv("QUILLET_STARTUP_TRACE") != nullptr;
  return enabled;
}

void trace_startup(const std::string& step) {
  if (startup_trace_enabled()) print_step(step, now_ms());
}

void trace_window_startup(GtkWindow* window, WebKitWebView* view, const std::string& label) {
  if (!startup_trace_enabled()) return;
  auto* data = new Label{label};
  g_object_set_data_full(G_OBJECT(view), "quillet-startup-trace", data,
                         [](gpointer p) { delete static_cast<Label*>(p); });
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) {
                     auto* traced = static_cast<Label*>(p);
                     if (!traced->mapped) trace_startup(traced->text + "-mapped");
                     traced->mapped = true;
                     return FALSE;
                   }),
                   data);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer p) {
                     guarded("start-up trace", [&] {
                       const std::string& name = static_cast<Label*>(p)->text;
                       static constexpr const char* kSteps[] = {"load-started", "load-redirected",
                                                                "load-committed", "load-finished"};
                       trace_startup(name + "-" + kSteps[event]);
                       if (event == WEBKIT_LOAD_FINISHED && name == "main") {
                         when_editor_ready(loading, kEditorReadyWaitMs,
                                           [](std::optional<double> at) {
                                             if (at)
                                               print_step("main-editor-ready", *at);
                                             else
                                               print_step("main-editor-ready-missed", now_ms());
                                           });
                       }
                     });
                   }),
                   data);
}

}  // namespace quillet::shell
