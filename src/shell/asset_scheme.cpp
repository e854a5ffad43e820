#include "shell/asset_scheme.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string_view>

#include "core/assets.h"
#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/page_script.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/web_views.h"

namespace quillet::shell {
namespace {

struct SchemeData {
  std::string csp;
  FileReads file_reads;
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

bool same_key(std::string_view a, std::string_view b) {
  // Compared in full whatever the first difference, so timing tells nothing about the key.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The `path` parameter of the request's query, decoded; nothing when missing or malformed.
std::optional<std::string> path_parameter(WebKitURISchemeRequest* request) {
  GErrorOut error;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY,
                  error.out()),
      &g_uri_unref);
  if (!uri || !g_uri_get_query(uri.get())) return std::nullopt;
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> params(
      g_uri_parse_params(g_uri_get_query(uri.get()), -1, "&", G_URI_PARAMS_NONE, nullptr),
      &g_hash_table_unref);
  if (!params) return std::nullopt;
  const auto* path = static_cast<const char*>(g_hash_table_lookup(params.get(), "path"));
  if (!path) return std::nullopt;
  return std::string(path);
}

// Answers a file read: the file's bytes streamed from its descriptor (WebKit reads the stream
// off the main thread, a piece at a time, so no copy of the whole file is made here), or the
// failure text with a status that says what kind of failure it is.
void serve_file_read(WebKitURISchemeRequest* request, const SchemeData& data) {
  const auto refuse = [&](guint status, const std::string& text) {
    finish(request, status, text, "text/plain", data.csp);
  };
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) != "GET") return refuse(405, "method not allowed");
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, kFileReadKeyHeader) : nullptr;
  if (!key || !same_key(key, data.file_reads.key)) return refuse(403, quillet::BridgeDispatcher::kBadKey);
  const std::string window = label_of_web_view(webkit_uri_scheme_request_get_web_view(request));
  auto path = path_parameter(request);
  if (!path) return refuse(400, "invalid args `path` for command `fs|read_file`");
  auto opened = data.file_reads.open(window, *path);
  using Refusal = ShellOperations::OpenedFile::Refusal;
  switch (opened.refusal) {
    case Refusal::None:
      break;
    case Refusal::NotAllowed:
      return refuse(403, opened.error);
    case Refusal::NotFound:
      return refuse(404, opened.error);
    case Refusal::Failed:
      return refuse(500, opened.error);
  }
  GObjectPtr<GInputStream> stream(g_unix_input_stream_new(opened.fd, TRUE));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(opened.size)));
  auto* reply_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(reply_headers, "Cache-Control", "no-store");
  soup_message_headers_append(reply_headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(reply_headers, "Content-Type", "application/octet-stream");
  webkit_uri_scheme_response_set_http_headers(response.get(), reply_headers);
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  guarded("asset scheme", [&] {
    const auto& data = *static_cast<SchemeData*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path && std::string_view(path) == kFileReadPath) return serve_file_read(request, data);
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

void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy,
                           FileReads file_reads) {
  auto* data = new SchemeData{std::move(content_security_policy), std::move(file_reads)};
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace quillet::shell
