/*
 * Fetches an update address over https, either into a string or into an open descriptor. Both
 * entry points share one loop that sends the request, follows redirects itself, and passes the
 * body on in chunks to a sink that stores them. The first failure, whether from the network, the
 * status, the size limit or the sink, ends the loop and is returned.
 */
#include "updater/soup_fetcher.h"

#include <libsoup/soup.h>

#include <vector>

#include "core/fd.h"
#include "core/update/manifest.h"
#include "shell/gobject_ptr.h"

namespace quillet::updater {
namespace {

using shell::GErrorOut;
using shell::GObjectPtr;

// Seconds a connection may stay silent; a stalled download fails instead of hanging the dialog.
constexpr guint kIdleSeconds = 30;
// hop starts at 0, so five redirects are followed with six requests in all; a redirect in the
// sixth answer (hop 5) fails.
constexpr int kMaxRedirects = 5;

Error network_error(const std::string& url, const char* message) {
  return coded_error("network", "update host: " + std::string(message),
                     {{"url", url.substr(0, 200)}});
}

}  // namespace

SoupFetcher::SoupFetcher(std::string user_agent, std::string extra_ca_file)
    : user_agent_(std::move(user_agent)), extra_ca_file_(std::move(extra_ca_file)) {}

template <typename Sink>
Result<Unit> SoupFetcher::get(const std::string& first_url, std::uint64_t max_bytes, Sink&& sink) {
  GObjectPtr<SoupSession> session(
      soup_session_new_with_options("user-agent", user_agent_.c_str(), "timeout", kIdleSeconds,
                                    "idle-timeout", kIdleSeconds, nullptr));
  if (!extra_ca_file_.empty()) {
    GErrorOut error;
    GObjectPtr<GTlsDatabase> database(g_tls_file_database_new(extra_ca_file_.c_str(), error.out()));
    if (!database) return network_error(first_url, error.message());
    // Replaces the session's default trust, so it must be set before the first request is sent.
    // The session takes its own reference, and the local one ends with this block.
    g_object_set(session.get(), "tls-database", database.get(), nullptr);
  }
  std::string url = first_url;
  for (int hop = 0;; ++hop) {
    // Checked on every pass, so the first address and each redirect target meet the same rule
    // before anything is sent.
    if (!update::is_https_url(url)) return network_error(url, "not an https address");
    GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
    if (!message) return network_error(url, "not a valid address");
    // Redirects are followed here, so that each target is held to https.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GErrorOut error;
    GObjectPtr<GInputStream> body(
        soup_session_send(session.get(), message.get(), nullptr, error.out()));
    if (!body) return network_error(url, error.message());
    const guint status = soup_message_get_status(message.get());
    if (SOUP_STATUS_IS_REDIRECTION(status)) {
      const char* location = soup_message_headers_get_one(
          soup_message_get_response_headers(message.get()), "Location");
      if (!location || hop >= kMaxRedirects) return network_error(url, "too many redirects");
      GErrorOut resolve_error;
      // Location may be relative: with the current path /a/b, the value "c" leads to /a/c.
      shell::GCharPtr next(
          g_uri_resolve_relative(url.c_str(), location, G_URI_FLAGS_NONE, resolve_error.out()));
      if (!next) return network_error(url, resolve_error.message());
      url = next.get();
      continue;
    }
    if (status != SOUP_STATUS_OK) {
      return coded_error("http_status", "update host answered " + std::to_string(status),
                         {{"status", status}});
    }
    std::vector<char> buffer(1u << 16);
    std::uint64_t total = 0;
    while (true) {
      GErrorOut read_error;
      const gssize n =
          g_input_stream_read(body.get(), buffer.data(), buffer.size(), nullptr, read_error.out());
      if (n < 0) return network_error(url, read_error.message());
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
      // Tested before the sink sees the chunk, so the sink gets at most max_bytes, and a body of
      // exactly that size passes. With a limit of 100000 and reads of 65536 and 40000 bytes, the
      // second fails at 105536, after the first was already stored.
      if (total > max_bytes) return coded_error("too_large", "update download too large");
      if (auto written = sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
          !written)
        return written;
    }
    g_input_stream_close(body.get(), nullptr, nullptr);
    return Unit{};
  }
}

// Text gathered before a failure is dropped; the caller gets the error alone.
Result<std::string> SoupFetcher::fetch_text(const std::string& url, std::uint64_t max_bytes) {
  std::string text;
  auto got = get(url, max_bytes, [&](std::string_view chunk) -> Result<Unit> {
    text.append(chunk);
    return Unit{};
  });
  if (!got) return got.error;
  return text;
}

// The descriptor stays open and remains the caller's. After a failure it may already hold the
// first part of the body, as nothing is rolled back here.
Result<Unit> SoupFetcher::download(const std::string& url, int fd, std::uint64_t max_bytes) {
  return get(url, max_bytes, [&](std::string_view chunk) -> Result<Unit> {
    if (!write_all(fd, chunk)) return coded_error("io_error", "could not write the download");
    return Unit{};
  });
}

}  // namespace quillet::updater
