#include "core/context.h"

namespace quillet {

const WindowConfig* AppContext::window(const std::string& label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

Origins configured_origins() {
  return {QUILLET_RATES_ORIGIN, QUILLET_REPORTS_ORIGIN, QUILLET_UPDATES_ORIGIN, QUILLET_SYNC_ORIGIN,
          QUILLET_API_ORIGIN};
}

std::string content_security_policy(const Origins& o) {
  // The bridge uses script messages, which no policy governs, so the app's own origin stands
  // where a shell with an IPC scheme would list it.
  return "default-src 'self' app:; "
         "connect-src 'self' " +
         o.rates + " " + o.reports + " " + o.updates + " " + o.sync + " " + o.api +
         "; "
         "img-src 'self' app: app://localhost blob: data:; "
         "media-src 'self' blob:; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'";
}

AppContext generated_context() {
  AppContext c;
  c.product_name = kProductName;
  c.version = QUILLET_VERSION;
  c.identifier = kAppIdentifier;
  c.package_name = "quillet";

  WindowConfig main;
  main.label = "main";
  main.page = "/index.html";
  main.title = "Quillet";
  main.width = 900, main.height = 640;
  main.min_size = std::pair{420, 300};
  main.shell_handles_drops = false;
  // The UI draws no title bar of its own on Linux, so the notes window keeps its decorations.

  WindowConfig quick;
  quick.label = "quick";
  quick.page = "/index.html?quick";
  quick.title = "Quillet — быстрая запись";
  quick.width = 620, quick.height = 64;
  quick.centered = true;
  quick.resizable = false;
  quick.visible = false;
  quick.decorations = false;
  quick.always_on_top = true;
  quick.skip_taskbar = true;

  WindowConfig preview;
  preview.label = "preview";
  preview.page = "/index.html?preview";
  preview.title = "Quillet";
  preview.width = 900, preview.height = 700;
  preview.resizable = false;
  preview.visible = false;
  preview.decorations = false;
  preview.always_on_top = true;
  preview.skip_taskbar = true;
  preview.background = "#141416";

  c.windows = {main, quick, preview};
  c.content_security_policy = content_security_policy(configured_origins());
  c.deep_link_schemes = {"quillet"};
  c.updater.endpoints = {std::string(QUILLET_UPDATES_ORIGIN) + "/quillet/latest.json"};
  c.updater.public_key = QUILLET_UPDATE_PUBKEY;
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  return c;
}

}  // namespace quillet
