#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quillet::shell {

// The scheme the web UI is served from; the page's origin is "app://localhost".
inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// Serves the embedded web UI on the context under kAssetScheme, with the given content
// security policy on every page. Registers the scheme as secure and CORS-enabled.
void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy);

}  // namespace quillet::shell
