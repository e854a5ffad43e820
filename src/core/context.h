#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/assets.h"

namespace quillet {

inline constexpr const char* kAppIdentifier = "com.orvane.quillet";
inline constexpr const char* kProductName = "Quillet";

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

  const WindowConfig* window(const std::string& label) const;
};

// The five outside origins the pages may connect to, in their fixed order.
struct Origins {
  std::string rates, reports, updates, sync, api;
};
Origins configured_origins();

std::string content_security_policy(const Origins& origins);

// Builds the whole record; reads nothing from disk.
AppContext generated_context();

}  // namespace quillet
