/*
 * Builds the app's fixed configuration record and, in test builds, lets environment values replace
 * parts of it. generated_context fills the record from build settings and literals;
 * apply_service_overrides then changes it in place, holding each new origin to is_service_origin.
 * The content security policy and the update endpoint are texts derived from the origins, so
 * whoever changes an origin has to derive them again. The overrides therefore have to run before
 * anything reads the policy, the endpoints or page_services.
 */
#include "core/context.h"

#include <glib.h>

#include <memory>

namespace quillet {

// Exact match on the label, null when there is none. The pointer leads into `windows` and holds
// only while that vector is unchanged.
const WindowConfig* AppContext::window(const std::string& label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

namespace {

// Joined as plain text, so the origin must not end in a slash.
std::string update_endpoint(std::string_view origin) {
  return std::string(origin) + "/quillet/latest.json";
}

}  // namespace

// Filled by position in the order rates, reports, updates, sync, api; as all five are strings, a
// swapped pair would still compile.
Origins configured_origins() {
  return {QUILLET_RATES_ORIGIN, QUILLET_REPORTS_ORIGIN, QUILLET_UPDATES_ORIGIN, QUILLET_SYNC_ORIGIN,
          QUILLET_API_ORIGIN};
}

bool is_service_origin(std::string_view text) {
  // GLib reads up to a terminating zero, which a string_view need not have. A zero inside the text
  // would end its reading early; the loop below goes over the whole text and refuses it.
  const std::string copy(text);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const char* path = g_uri_get_path(uri.get());
  if (scheme != "http" && scheme != "https") return false;
  if (host == nullptr || *host == '\0' || g_uri_get_userinfo(uri.get()) != nullptr) return false;
  // A lone trailing slash already counts as a path and is refused: "/v1" appended to it would give
  // a double slash.
  if ((path != nullptr && *path != '\0') || g_uri_get_query(uri.get()) != nullptr ||
      g_uri_get_fragment(uri.get()) != nullptr) {
    return false;
  }
  // Written back the way it was given: nothing a policy or a page would read differently.
  for (char c : text) {
    // A space would start another source in the policy and a semicolon would end the directive.
    // Square brackets are let through for IPv6 hosts; a host name with non-ASCII letters is
    // refused.
    const bool plain =
        g_ascii_isalnum(c) || c == ':' || c == '/' || c == '.' || c == '-' || c == '[' || c == ']';
    if (!plain) return false;
  }
  return true;
}

json page_services(const AppContext& c) {
  return {{"sync", {{"url", c.origins.sync}, {"publishableKey", c.sync_publishable_key}}},
          {"apiBase", c.origins.api + "/v1"}};
}

Result<Unit> apply_service_overrides(AppContext& c,
                                     const std::function<const char*(const char*)>& lookup) {
  // Each name is paired with the field it replaces. An unset variable keeps the configured value,
  // while one set to an empty text is refused, since that has no scheme.
  for (auto [name, field] : {std::pair{"QUILLET_TEST_SYNC_ORIGIN", &c.origins.sync},
                             std::pair{"QUILLET_TEST_API_ORIGIN", &c.origins.api}}) {
    const char* value = lookup(name);
    if (value == nullptr) continue;
    if (!is_service_origin(value)) {
      return error_text(std::string(name) + " is not an http(s) origin: " + value);
    }
    *field = value;
  }
  if (const char* key = lookup("QUILLET_TEST_SYNC_KEY")) c.sync_publishable_key = key;
  // The new origin goes into both `origins.updates`, which the policy lists, and the endpoint
  // list, which is replaced whole so that the built-in address is no longer in it.
  if (const char* updates = lookup("QUILLET_TEST_UPDATES_ORIGIN")) {
    // The updater speaks https only, in test builds too.
    if (!is_service_origin(updates) || std::string_view(updates).substr(0, 8) != "https://") {
      return error_text(std::string("QUILLET_TEST_UPDATES_ORIGIN is not an https origin: ") +
                        updates);
    }
    c.origins.updates = updates;
    c.updater.endpoints = {update_endpoint(updates)};
  }
  if (const char* key = lookup("QUILLET_TEST_UPDATE_PUBKEY")) c.updater.public_key = key;
  if (const char* ca = lookup("QUILLET_TEST_UPDATES_CA")) c.updater.extra_ca_file = ca;
  // Has to follow every origin change above, or the policy would still list the old origins and
  // the pages could not connect to the new ones.
  c.content_security_policy = content_security_policy(c.origins);
  return Unit{};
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
  quick.page = "/quick.html";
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
  preview.page = "/preview.html";
  preview.title = "Quillet";
  preview.width = 900, preview.height = 700;
  preview.resizable = false;
  preview.visible = false;
  preview.decorations = false;
  preview.always_on_top = true;
  preview.skip_taskbar = true;
  preview.background = "#141416";

  // The vector takes copies, so a setting made on `main`, `quick` or `preview` after this line
  // would be lost.
  c.windows = {main, quick, preview};
  c.origins = configured_origins();
  c.sync_publishable_key = QUILLET_SYNC_PUBLISHABLE_KEY;
  // Reads the origins set just above; built earlier, the policy would list empty ones.
  c.content_security_policy = content_security_policy(c.origins);
  c.deep_link_schemes = {"quillet"};
  c.updater.endpoints = {update_endpoint(QUILLET_UPDATES_ORIGIN)};
  c.updater.public_key = QUILLET_UPDATE_PUBKEY;
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  return c;
}

}  // namespace quillet
