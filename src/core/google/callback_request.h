#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::google {

// What the sign-in listener hands the page as "google-code".
struct GoogleCodePayload {
  std::optional<std::string> code;
  std::optional<std::string> error;
};
// {"code": …, "error": …}, null for what is absent.
json payload_json(const GoogleCodePayload& payload);
inline GoogleCodePayload timeout_payload() { return {std::nullopt, "timeout"}; }

// The first "name=value" pair of the query whose name matches byte for byte, its value decoded:
// "+" is a space, "%" and two hex digits a byte, anything else kept; then read as UTF-8 with
// broken sequences replaced.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// The code of the callback's query, or why there is none: "error_description", else "error",
// else "no code".
GoogleCodePayload payload_from_query(std::string_view query);

// What one request line asks of the listener.
struct RequestLine {
  enum class Kind {
    Drop,      // not UTF-8: closed without an answer
    NotFound,  // anything but the callback: the 404 reply, and the listener waits on
    Callback,  // the callback, with its query
  };
  Kind kind = Kind::NotFound;
  std::string query;
};
RequestLine read_request_line(std::string_view line);

// "&", "<" and ">" as entities; nothing else.
std::string escape_html(std::string_view text);
// The page the browser shows after the callback, and the whole 200 reply that carries it.
std::string callback_page(std::string_view title, std::string_view text);
std::string ok_reply(std::string_view title, std::string_view text);

inline constexpr std::string_view kNotFoundReply =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace quillet::google
