#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets.h"
#include "core/result.h"

namespace quillet {

inline constexpr const char* kAppIdentifier = "com.orvane.quillet";
inline constexpr const char* kProductName = "Quillet";

// The five outside origins the pages may connect to, in their fixed order.
struct Origins {
  std::string rates, reports, updates, sync, api;
};

// One window of the app, as the shell creates it at start-up.
struct WindowConfig {
  std::string label;
  std::string page;  // URL path and query below the app origin
  std::string title;
  int width = 0, height = 0;
  std::optional<std::pair<int, int>> min_size;
  bool centered = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // The shell's own handling of files dropped on the view; off lets drops reach the page.
  bool shell_handles_drops = true;
  std::optional<std::string> background;  // "#rrggbb"
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of the minisign public-key file; a build setting
  // A further certificate authority (PEM file) the update host may be signed by; test builds
  // only, empty in every other.
  std::string extra_ca_file;
};

// The app's fixed configuration: identity, windows, security policy, plugin settings and the
// embedded web UI. The windows' grants and file scopes live in core/bridge/grants and
// core/bridge/shell_ops; the assets table is filled in by the running app.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  std::vector<std::string> icons;
  std::span<const shell::EmbeddedAsset> assets;
  // Where the pages reach the outside services; the policy above allows exactly these.
  Origins origins;
  // The account service's publishable client key; empty when this build has no sync.
  std::string sync_publishable_key;

  const WindowConfig* window(const std::string& label) const;
};

Origins configured_origins();

// An origin the app may be pointed at: "http" or "https", a host, an optional port, and nothing
// else (no user, path, query or fragment), so it can stand in the policy and as a base URL.
bool is_service_origin(std::string_view text);

// What the pages learn of the services at run time, so that a test build can point them at
// fakes: {"sync": {"url", "publishableKey"}, "apiBase"}, the cloud API's base being its origin
// followed by "/v1".
json page_services(const AppContext& context);

// Test builds only: QUILLET_TEST_SYNC_ORIGIN, QUILLET_TEST_API_ORIGIN and QUILLET_TEST_SYNC_KEY,
// when set, replace the configured values (the policy follows); so do QUILLET_TEST_UPDATES_ORIGIN
// (an https origin: the manifest endpoint follows it), QUILLET_TEST_UPDATE_PUBKEY and
// QUILLET_TEST_UPDATES_CA (a PEM file the update host's certificate may chain to). `lookup`
// reads the environment.
Result<Unit> apply_service_overrides(AppContext& context,
                                     const std::function<const char*(const char*)>& lookup);

std::string content_security_policy(const Origins& origins);

// Builds the whole record; reads nothing from disk.
AppContext generated_context();

}  // namespace quillet
