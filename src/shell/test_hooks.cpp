// Only compiled with QUILLET_TEST_HOOKS: lets end-to-end tests run scripts in a window.
#include "shell/test_hooks.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/web_views.h"

namespace quillet::shell {
namespace {

// One test client. Its raw pointer passes from callback to callback with a single operation
// pending at a time, and on_line deletes it when no further line can be read.
struct Connection {
  GObjectPtr<GSocketConnection> socket;
  GObjectPtr<GDataInputStream> input;
};

// Writes one answer as one line, blocking the calling thread until the write ends.
void reply(Connection* conn, const std::string& json) {
  std::string line = json + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn->socket.get()));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

std::string error_json(const std::string& message) {
  GCharPtr quoted(g_strescape(message.c_str(), nullptr));
  return std::string("{\"ok\":false,\"error\":\"") + quoted.get() + "\"}";
}

void read_next(Connection* conn);

// Turns the script's result into an answer: "return 1 + 1" gives {"ok":true,"value":2}, and
// undefined, which JSON cannot express, is sent as null.
void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  guarded("test hook result", [&] {
    auto* conn = static_cast<Connection*>(data);
    GErrorOut error;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, error.out()));
    if (error) {
      reply(conn, error_json(error.message()));
    } else if (!value || jsc_value_is_undefined(value.get())) {
      reply(conn, "{\"ok\":true,\"value\":null}");
    } else {
      // Indent 0 keeps the JSON on one line, as the line-based protocol needs.
      GCharPtr json(jsc_value_to_json(value.get(), 0));
      reply(conn, std::string("{\"ok\":true,\"value\":") + (json ? json.get() : "null") + "}");
    }
    read_next(conn);
  });
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  guarded("test hook request", [&] {
    auto* conn = static_cast<Connection*>(data);
    gsize length = 0;
    GCharPtr line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                            &length, nullptr));
    // The input has ended or the read failed. No other callback is pending, so the connection can
    // be freed here.
    if (!line) {
      delete conn;
      return;
    }
    // The request is parsed by the page's own JSON parser in a throwaway context, which keeps
    // this test-only path free of a JSON dependency.
    GObjectPtr<JSCContext> js(jsc_context_new());
    GObjectPtr<JSCValue> request(jsc_value_new_from_json(js.get(), line.get()));
    GObjectPtr<JSCValue> label =
        request ? GObjectPtr<JSCValue>(jsc_value_object_get_property(request.get(), "window"))
                : nullptr;
    GObjectPtr<JSCValue> script =
        request ? GObjectPtr<JSCValue>(jsc_value_object_get_property(request.get(), "script"))
                : nullptr;
    // {"ping": …} is answered by the host's main loop alone: how long that takes tells whether
    // the main thread is free.
    if (request && jsc_value_object_has_property(request.get(), "ping")) {
      reply(conn, "{\"ok\":true,\"value\":null}");
      read_next(conn);
      return;
    }
    // Covers a request that did not parse, where both are null, and a missing property, which
    // reads as undefined and so is no string.
    if (!label || !script || !jsc_value_is_string(label.get()) ||
        !jsc_value_is_string(script.get())) {
      reply(conn, error_json("bad request"));
      read_next(conn);
      return;
    }
    GCharPtr label_text(jsc_value_to_string(label.get()));
    GCharPtr script_text(jsc_value_to_string(script.get()));
    WebKitWebView* view = find_web_view(label_text.get());
    if (!view) {
      reply(conn, error_json("no such window"));
      read_next(conn);
      return;
    }
    // A script for a window is meant for its page: a page the app has not loaded yet loads now.
    load_deferred_page(view);
    // The text runs as a function body, so it must use return to give a value. conn goes on to
    // on_script_done, which starts the next read; none is started here.
    webkit_web_view_call_async_javascript_function(view, script_text.get(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_script_done, conn);
  });
}

// Starts the next turn of the loop: on_line takes the request, and every path that answers it
// comes back here. A request therefore waits until the one before it on the same connection is
// answered.
void read_next(Connection* conn) {
  g_data_input_stream_read_line_async(conn->input.get(), G_PRIORITY_DEFAULT, nullptr, on_line,
                                      conn);
}

gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer) {
  return guarded("test hook connection", [&] {
    // The extra reference keeps the connection open after the signal's caller has dropped its own.
    auto* conn = new Connection{ref_object(socket), nullptr};
    conn->input.reset(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket))));
    read_next(conn);
    return TRUE;
  });
}

}  // namespace

// An override that fails ends the process with status 1 instead of letting it start.
void apply_test_settings(AppContext& context) {
  auto applied = apply_service_overrides(context, [](const char* name) { return g_getenv(name); });
  if (!applied) {
    std::fprintf(stderr, "quillet: %s\n", applied.error.message.c_str());
    std::_Exit(1);
  }
}

// Without a URL the endpoint stays as it is and the certificate variable is not read. With one,
// the endpoint is replaced only after the URL has parsed, and the new one gets the present anchors
// plus those from the given file.
void apply_test_stt_endpoint(cloud_stt::SttEndpoint& endpoint) {
  const char* url = g_getenv("QUILLET_TEST_STT_URL");
  if (!url || !*url) return;
  std::string anchors = endpoint.anchors;
  if (const char* ca = g_getenv("QUILLET_TEST_STT_CA"); ca && *ca) {
    gchar* pem = nullptr;
    if (!g_file_get_contents(ca, &pem, nullptr, nullptr)) {
      std::fprintf(stderr, "quillet: QUILLET_TEST_STT_CA cannot be read\n");
      std::_Exit(1);
    }
    // The line break keeps the file's first PEM line from joining the last line of the present
    // anchors.
    anchors += "\n";
    anchors += pem;
    g_free(pem);
  }
  auto parsed = cloud_stt::endpoint_from_url(url, std::move(anchors));
  if (!parsed) {
    std::fprintf(stderr, "quillet: QUILLET_TEST_STT_URL is no wss URL: %s\n", url);
    std::_Exit(1);
  }
  endpoint = std::move(*parsed);
}

void start_test_hooks() {
  const char* path = g_getenv("QUILLET_TEST_SOCKET");
  if (!path || !*path) return;
  static GSocketService* service = g_socket_service_new();
  // A socket file left by an earlier run would make the bind below fail.
  g_unlink(path);
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path));
  GErrorOut error;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, error.out())) {
    // A socket that cannot be bound is only reported; the app goes on without the hooks.
    std::fprintf(stderr, "quillet: test socket unavailable: %s\n", error.message());
    return;
  }
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), nullptr);
  g_socket_service_start(service);
}

}  // namespace quillet::shell
