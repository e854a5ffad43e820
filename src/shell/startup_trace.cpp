/*
 * Prints start-up steps to stderr when tracing is on. Signal handlers on the window and its view
 * time the first map and the page loads as they happen. For the view labelled "main", a finished
 * load starts a wait for the editor, followed by a script that reads the page's own timings, so
 * those lines are printed later than the moments they report. The handlers share one Label, which
 * the view owns.
 */
#include "shell/startup_trace.h"

#include <cstdio>
#include <memory>

#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/web_views.h"

namespace quillet::shell {
namespace {

void print_step(const std::string& step, double ms) {
  std::fprintf(stderr, "quillet-startup %s %.1f\n", step.c_str(), ms);
  std::fflush(stderr);
}

// g_get_real_time counts microseconds since the epoch, so 1700000000123456 becomes
// 1700000000123.456 and is printed as 1700000000123.5.
double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Long enough for the slowest machine the benchmark runs on; the trace reports a miss.
constexpr int kEditorReadyWaitMs = 60000;

// The page's own start-up steps, as "<step> <ms>" lines in wall-clock milliseconds: when its HTML
// had arrived, when its scripts had run ("dom-loaded"), and its "quillet-" performance marks.
constexpr const char* kPageStepsScript = R"JS(
const at = (t) => (performance.timeOrigin + t).toFixed(1);
const lines = [];
const nav = performance.getEntriesByType("navigation")[0];
if (nav) {
  lines.push(`html ${at(nav.responseEnd)}`, `dom-loaded ${at(nav.domContentLoadedEventEnd)}`);
}
for (const m of performance.getEntriesByType("mark")) {
  if (m.name.startsWith("quillet-") && m.name !== "quillet-editor-ready") lines.push(`${m.name.slice(8)} ${at(m.startTime)}`);
}
return lines.join("\n");
)JS";

struct Label {
  std::string text;
  bool mapped = false;
};

// Travels through the asynchronous script call; ready_at is kept here because the script's answer
// arrives later than the moment being reported.
struct PageSteps {
  std::string label;
  double ready_at;
};

// Prints the page's steps, then the editor-ready step that a reader of the trace waits for last.
void on_page_steps(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PageSteps> steps(static_cast<PageSteps*>(data));
  guarded("start-up trace", [&] {
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, nullptr));
    // A failed script gives no value; its lines are then skipped, but the editor-ready step is
    // still printed.
    if (value && jsc_value_is_string(value.get())) {
      GCharPtr text(jsc_value_to_string(value.get()));
      std::unique_ptr<char*, decltype(&g_strfreev)> lines(g_strsplit(text.get(), "\n", -1),
                                                          &g_strfreev);
      for (char** line = lines.get(); *line; ++line) {
        // The script has already cut the eight characters of "quillet-", so for "main" a mark
        // named "quillet-x" is printed as "quillet-startup main-page-x" and its time.
        if (**line)
          std::fprintf(stderr, "quillet-startup %s-page-%s\n", steps->label.c_str(), *line);
      }
    }
    print_step(steps->label + "-editor-ready", steps->ready_at);
  });
}

void trace_editor_ready(WebKitWebView* view, const std::string& label, double ready_at) {
  webkit_web_view_call_async_javascript_function(view, kPageStepsScript, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_page_steps,
                                                 new PageSteps{label, ready_at});
}

}  // namespace

// The environment is read once, on the first call; the variable counts as set even when it is
// empty.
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
  // The view deletes the Label, while both handlers below hold it as a raw pointer. Call this once
  // per view: setting the key again would delete the Label that the earlier handlers still use.
  g_object_set_data_full(G_OBJECT(view), "quillet-startup-trace", data,
                         [](gpointer p) { delete static_cast<Label*>(p); });
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) {
                     auto* traced = static_cast<Label*>(p);
                     // A window that is hidden and shown again is mapped again; the flag keeps the
                     // trace to the first time.
                     if (!traced->mapped) trace_startup(traced->text + "-mapped");
                     traced->mapped = true;
                     return FALSE;
                   }),
                   data);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer p) {
                     guarded("start-up trace", [&] {
                       const std::string& name = static_cast<Label*>(p)->text;
                       // Indexed by WebKitLoadEvent, whose values run from 0 to 3 in this order,
                       // so a finished load of "main" prints "main-load-finished".
                       static constexpr const char* kSteps[] = {"load-started", "load-redirected",
                                                                "load-committed", "load-finished"};
                       trace_startup(name + "-" + kSteps[event]);
                       if (event == WEBKIT_LOAD_FINISHED && name == "main") {
                         when_editor_ready(loading, kEditorReadyWaitMs,
                                           [loading](std::optional<double> at) {
                                             if (at) {
                                               trace_editor_ready(loading, "main", *at);
                                             } else {
                                               print_step("main-editor-ready-missed", now_ms());
                                             }
                                           });
                       }
                     });
                   }),
                   data);
}

}  // namespace quillet::shell
