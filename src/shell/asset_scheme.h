#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/bridge/shell_ops.h"

namespace quillet::shell {

// The scheme the web UI is served from; the page's origin is "app://localhost".
inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// Reads of files by URL (kFileReadPath of core/bridge/page_script.h): the bridge key a request
// must carry, and the check that opens the file for the calling window.
struct FileReads {
  std::string key;
  std::function<ShellOperations::OpenedFile(const std::string& window, std::string_view path)> open;
};

// Serves the embedded web UI on the context under kAssetScheme, with the given content
// security policy on every page, and the bytes of files the calling window may read. Registers
// the scheme as secure and CORS-enabled.
void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy,
                           FileReads file_reads);

}  // namespace quillet::shell
