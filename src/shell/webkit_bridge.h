#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "lib/bridge_dispatch.h"
#include "shell/event_hub.h"

namespace quillet::shell {

// A fresh random key for this launch's bridge (hex of 32 random bytes).
std::string random_invoke_key();

// The document-start script that gives the page `window.__QUILLET__`; the key stays in its
// closure, out of the page's reach.
std::string bridge_script(const std::string& invoke_key, const std::string& label);

// The WebKit side of the bridge: one user-content manager per window, so that the window that
// called is known from the manager that received the message and never from the page.
class WebBridge {
 public:
  WebBridge(std::string invoke_key, BridgeDispatcher& dispatcher, EventHub& events);

  // A web view for the window `label`, sharing the web process of `related` when given.
  WebKitWebView* create_view(const std::string& label, WebKitWebContext* context,
                             WebKitWebView* related);

  // Hands an event to a subscription in the window's page, the payload as one string argument.
  void deliver(const std::string& window, std::uint64_t id, const std::string& payload_json);

  static constexpr const char* kHandlerName = "quillet";

 private:
  std::string key_;
  BridgeDispatcher& dispatcher_;
  EventHub& events_;
};

}  // namespace quillet::shell
