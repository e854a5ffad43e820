#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace quillet::shell {

// The web views of the app's windows, by window label. Main thread only.
void register_web_view(const std::string& label, WebKitWebView* view);
WebKitWebView* find_web_view(const std::string& label);
// The label of an app window's view; empty for any other view.
std::string label_of_web_view(WebKitWebView* view);

// A view whose page is loaded later than its window is made: `defer_page` keeps the URI,
// `load_deferred_page` loads it once (later calls, and calls for views loaded at once, do nothing).
void defer_page(WebKitWebView* view, const std::string& uri);
void load_deferred_page(WebKitWebView* view);
bool has_deferred_page(WebKitWebView* view);

// Calls `done` once the page in the view has marked its editor ready for typing (with the mark's
// wall-clock time in milliseconds since the epoch), or with nothing when `timeout_ms` passes first
// or the page cannot answer.
void when_editor_ready(WebKitWebView* view, int timeout_ms,
                       std::function<void(std::optional<double> at)> done);

}  // namespace quillet::shell
