#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quillet::shell {

// Start-up timing for the start-up benchmark: with QUILLET_STARTUP_TRACE set in the environment,
// the host writes "quillet-startup <step> <ms>" lines to stderr, in wall-clock milliseconds since
// the epoch so that a caller can compare them with its own clock. Without it, nothing is done.
bool startup_trace_enabled();
void trace_startup(const std::string& step);

// Traces a window's first map and its page's load steps; for the notes window also the moment its
// page marks the editor ready for typing (the "quillet-editor-ready" performance mark), printed
// last, after the page's own steps ("main-page-<step>": its HTML arrived, its scripts ran, and
// its other "quillet-<step>" performance marks).
void trace_window_startup(GtkWindow* window, WebKitWebView* view, const std::string& label);

}  // namespace quillet::shell
