#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quillet::shell {

// The web views of the app's windows, by window label. Main thread only.
void register_web_view(const std::string& label, WebKitWebView* view);
WebKitWebView* find_web_view(const std::string& label);

}  // namespace quillet::shell
