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

// Requests a page makes to the host outside its script messages (the paths of
// core/bridge/page_script.h): the bridge key each must carry, the check that opens a file for
// the calling window, a write of a request's body, and a bridge message posted as a body.
struct PageRequests {
  using Answer = std::function<void(const Outcome& outcome)>;
  using Envelope = std::function<void(std::string envelope)>;
  std::string key;
  std::function<ShellOperations::OpenedFile(const std::string& window, std::string_view path)> open;
  // Answers once, from any thread.
  std::function<void(const std::string& window, std::string path, std::string bytes, Answer answer)>
      write;
  // Answers once with the envelope the script message would have had, from any thread.
  std::function<void(const std::string& window, std::string message, Envelope answer)> call;
  // The same, for a message whose large text argument is the body.
  std::function<void(const std::string& window, std::string message, std::string text,
                     Envelope answer)>
      call_with_body;
};

// Serves the embedded web UI on the context under kAssetScheme, with the given content
// security policy on every page, and the bytes of files the calling window may read. Registers
// the scheme as secure and CORS-enabled.
void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy,
                           PageRequests requests);

}  // namespace quillet::shell
