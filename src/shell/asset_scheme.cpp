#include "shell/asset_scheme.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "core/assets.h"
#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/large_bodies.h"
#include "core/bridge/page_script.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/main_thread.h"
#include "shell/web_views.h"

namespace quillet::shell {
namespace {

struct SchemeData {
  std::string csp;
  PageRequests requests;
};

void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            const std::string& mime, const std::string& csp) {
  const auto size = static_cast<gint64>(body.size());
  // The body is handed over, not copied: an answer may hold a whole note.
  auto* owned = new std::string(std::move(body));
  auto* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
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

// Reads the request's body and hands it to `done` on the main thread; nothing when it is larger
// than `limit` or cannot be read. The reads run on GIO's threads: WebKit's body stream gives about
// 50 MB a second, and read here a 100 MB write held every window for two seconds.
//
// A body past what the main thread may take (kMainThreadMessageBytes) goes on only when
// `may_grow` allows it for what has come so far (else `refuse` answers at once), and only while
// it holds the one pass for large bodies: however many large messages the pages send, one is held
// whole at a time, and the others wait with what they had when they reached the line. The pass
// travels with the body to its answer.
using BodyDone = std::function<void(std::optional<std::string> body, OneAtATime::Token pass)>;
struct BodyRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> stream;
  std::size_t limit;
  BodyDone done;
  std::function<bool(std::string_view so_far)> may_grow;
  std::function<void()> refuse;
  OneAtATime::Token pass;
  std::string out;
  std::size_t at = 0;
};
// Each read asks for as much as has arrived so far, from kFirstBodyStep up to kBodyStep: a call of
// a few hundred bytes sets aside (and clears) 64 KiB, not megabytes, and a large write still
// reads in big steps.
constexpr std::size_t kFirstBodyStep = 64u << 10;
constexpr std::size_t kBodyStep = 4u << 20;

OneAtATime& large_bodies() {
  static OneAtATime gate([](std::function<void()> next) { post_to_main(std::move(next)); });
  return gate;
}

void read_next(std::unique_ptr<BodyRead> read);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  guarded("request body", [&] {
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (n < 0) return read->done(std::nullopt, std::move(read->pass));
    read->out.resize(read->at + static_cast<std::size_t>(n));
    if (n == 0) return read->done(std::move(read->out), std::move(read->pass));
    if (read->out.size() > read->limit) return read->done(std::nullopt, std::move(read->pass));
    if (read->out.size() > quillet::BridgeDispatcher::kMainThreadMessageBytes && !read->pass) {
      if (read->may_grow && !read->may_grow(read->out)) return read->refuse();
      read->out.shrink_to_fit();
      auto* waiting = read.release();
      large_bodies().enter([waiting](OneAtATime::Token pass) {
        std::unique_ptr<BodyRead> resumed(waiting);
        resumed->pass = std::move(pass);
        read_next(std::move(resumed));
      });
      return;
    }
    read_next(std::move(read));
  });
}

void read_next(std::unique_ptr<BodyRead> read) {
  read->at = read->out.size();
  const std::size_t step = std::clamp(read->at, kFirstBodyStep, kBodyStep);
  read->out.resize(read->at + step);
  GInputStream* stream = read->stream.get();
  char* into = read->out.data() + read->at;
  g_input_stream_read_async(stream, into, step, G_PRIORITY_DEFAULT, nullptr, on_body_read,
                            read.release());
}

void read_body(WebKitURISchemeRequest* request, std::size_t limit, BodyDone done,
               std::function<bool(std::string_view)> may_grow = {},
               std::function<void()> refuse = {}) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return done(std::string(), nullptr);
  auto read = std::make_unique<BodyRead>();
  read->request.reset(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
  read->stream = std::move(stream);
  read->limit = limit;
  read->done = std::move(done);
  read->may_grow = std::move(may_grow);
  read->refuse = std::move(refuse);
  read_next(std::move(read));
}

bool has_key(WebKitURISchemeRequest* request, const std::string& wanted) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, kFileReadKeyHeader) : nullptr;
  return key && same_key(key, wanted);
}

bool is_post(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method && std::string_view(method) == "POST";
}

// An answer that may come from another thread: the request is kept until the main thread
// finishes it.
std::function<void(guint, std::string, const char*)> later_finish(WebKitURISchemeRequest* request,
                                                                  const std::string& csp) {
  g_object_ref(request);
  auto holder = std::shared_ptr<WebKitURISchemeRequest>(request, g_object_unref);
  return [holder, csp](guint status, std::string body, const char* mime) {
    post_to_main([holder, csp, status, body = std::move(body), mime]() mutable {
      finish(holder.get(), status, std::move(body), mime, csp);
    });
  };
}

// A bridge message as a POST body: answered with the envelope a script message would get.
void serve_call(WebKitURISchemeRequest* request, const SchemeData& data) {
  const auto refuse = [&](guint status, const std::string& text) {
    finish(request, status, text, "text/plain", data.csp);
  };
  if (!is_post(request)) return refuse(405, "method not allowed");
  if (!has_key(request, data.requests.key)) return refuse(403, quillet::BridgeDispatcher::kBadKey);
  const std::string window = label_of_web_view(webkit_uri_scheme_request_get_web_view(request));
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* encoded =
      headers ? soup_message_headers_get_one(headers, kCallMessageHeader) : nullptr;
  GCharPtr unescaped(encoded ? g_uri_unescape_string(encoded, nullptr) : nullptr);
  std::optional<std::string> message;
  if (encoded) message = unescaped ? unescaped.get() : "";
  auto answer = later_finish(request, data.csp);
  // Only a file operation may be large: the command comes first in the page's messages (for a
  // large text sent beside its message, in the header), so any other is refused as soon as its
  // body passes the line, not once it has come whole.
  std::optional<std::string> header_command =
      message ? leading_command(*message) : std::optional<std::string>();
  auto may_grow = [header = message.has_value(), header_command](std::string_view so_far) {
    const auto command = header ? header_command : leading_command(so_far);
    return command && quillet::BridgeDispatcher::is_file_operation(*command);
  };
  auto refuse_large = [answer] {
    answer(200, envelope_text(failure(quillet::BridgeDispatcher::kLargeNotAFile)),
           "application/json");
  };
  read_body(
      request, quillet::BridgeDispatcher::kMaxMessageBytes,
      [&requests = data.requests, window, message = std::move(message), answer](
          std::optional<std::string> body, OneAtATime::Token pass) mutable {
        if (!body) return answer(413, quillet::BridgeDispatcher::kTooLarge, "text/plain");
        // The pass goes back once the answer is given.
        auto envelope = [answer, pass = std::move(pass)](std::string text) {
          answer(200, std::move(text), "application/json");
        };
        if (!message) return requests.call(window, std::move(*body), envelope);
        requests.call_with_body(window, std::move(*message), std::move(*body), envelope);
      },
      may_grow, refuse_large);
}

// A file's bytes as a POST body, written as "fs|write_file" writes its Base64 data. The answer
// is empty on success, or the failure text with a status that says what kind it is.
void serve_file_write(WebKitURISchemeRequest* request, const SchemeData& data) {
  const auto refuse = [&](guint status, const std::string& text) {
    finish(request, status, text, "text/plain", data.csp);
  };
  if (!is_post(request)) return refuse(405, "method not allowed");
  if (!has_key(request, data.requests.key)) return refuse(403, quillet::BridgeDispatcher::kBadKey);
  auto path = path_parameter(request);
  if (!path) return refuse(400, "invalid args `path` for command `fs|write_file`");
  const std::string window = label_of_web_view(webkit_uri_scheme_request_get_web_view(request));
  auto answer = later_finish(request, data.csp);
  read_body(request, quillet::BridgeDispatcher::kMaxMessageBytes,
            [&requests = data.requests, window, path = std::move(*path), answer](
                std::optional<std::string> bytes, OneAtATime::Token pass) mutable {
              if (!bytes) return answer(413, quillet::BridgeDispatcher::kTooLarge, "text/plain");
              requests.write(window, std::move(path), std::move(*bytes),
                             [answer, pass = std::move(pass)](const Outcome& outcome) {
                               if (outcome) return answer(200, std::string(), "text/plain");
                               answer(500, outcome.error.message, "text/plain");
                             });
            });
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
  if (!has_key(request, data.requests.key)) return refuse(403, quillet::BridgeDispatcher::kBadKey);
  const std::string window = label_of_web_view(webkit_uri_scheme_request_get_web_view(request));
  auto path = path_parameter(request);
  if (!path) return refuse(400, "invalid args `path` for command `fs|read_file`");
  auto opened = data.requests.open(window, *path);
  using Refusal = ShellOperations::OpenedFile::Refusal;
  switch (opened.refusal) {
    case Refusal::None:
      break;
    case Refusal::NotAllowed:
      return refuse(403, opened.error);
    case Refusal::NotFound:
      return refuse(404, opened.error);
    case Refusal::TooLarge:
      return refuse(413, opened.error);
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
    if (path && std::string_view(path) == kFileWritePath) return serve_file_write(request, data);
    if (path && std::string_view(path) == kCallPath) return serve_call(request, data);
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
                           PageRequests requests) {
  auto* data = new SchemeData{std::move(content_security_policy), std::move(requests)};
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace quillet::shell
