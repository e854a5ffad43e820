#include "shell/asset_scheme.h"

#include <libsoup/soup.h>

#include "core/assets.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"

namespace quillet::shell {
namespace {

struct SchemeData {
  std::string csp;
};

void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            const std::string& mime, const std::string& csp) {
  auto* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // With nosniff, WebKit checks a style sheet's type against this header, not against the
  // response's content type set below: without it the sheet is dropped.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!csp.empty() && mime == "text/html")
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  // Takes ownership of the headers and replaces every header set before; the content type
  // must therefore come after it.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  guarded("asset scheme", [&] {
    const auto& data = *static_cast<SchemeData*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
#ifdef QUILLET_TEST_HOOKS
    // Test builds only: the file named by QUILLET_BENCH_FILE, to compare serving with file reads.
    if (const char* bench = g_getenv("QUILLET_BENCH_FILE");
        bench && path && std::string_view(path) == "/__bench") {
      gchar* bytes = nullptr;
      gsize length = 0;
      if (g_file_get_contents(bench, &bytes, &length, nullptr)) {
        std::string body(bytes, length);
        g_free(bytes);
        return finish(request, 200, std::move(body), "application/octet-stream", data.csp);
      }
    }
#endif
    if (auto asset = load_asset(path ? path : "/")) {
      finish(request, 200, std::move(asset->bytes), asset->mime_type, data.csp);
    } else {
      finish(request, 404, "not found", "text/plain", data.csp);
    }
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy) {
  auto* data = new SchemeData{std::move(content_security_policy)};
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace quillet::shell
