#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/event_hub.h"
#include "core/bridge/page_script.h"

namespace quillet::shell {

// The WebKit side of the bridge: one user-content manager per window, so that the window that
// called is known from the manager that received the message and never from the page.
class WebBridge {
 public:
  // `services_json` is what every page is told of the outside services (page_services).
  WebBridge(std::string invoke_key, std::string services_json, BridgeDispatcher& dispatcher,
            EventHub& events);

  // A web view for the window `label`; its page gets a web process of its own.
  WebKitWebView* create_view(const std::string& label, WebKitWebContext* context);

  // Hands an event to a subscription in the window's page, the payload as one string argument.
  void deliver(const std::string& window, std::uint64_t id, const std::string& payload_json);

  static constexpr const char* kHandlerName = kBridgeHandlerName;

 private:
  std::string key_;
  std::string services_json_;
  BridgeDispatcher& dispatcher_;
  EventHub& events_;
};

}  // namespace quillet::shell
