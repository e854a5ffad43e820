/*
 * Turns the request line of a sign-in callback into a payload and builds the HTML reply.
 * read_request_line sorts the line into drop, callback or the default result and returns the query
 * still encoded; payload_from_query then picks the code or an error out of it through query_value,
 * which decodes only the value it returns. ok_reply wraps callback_page, which escapes both texts.
 * The functions keep no state.
 */
#include "core/google/callback_request.h"

#include <cstdint>
#include <vector>

#include "core/utf8.h"

namespace quillet::google {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
               hex_value(value[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it is
      // kept as it stands.
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Escapes can spell bytes that are not valid UTF-8, so the check comes after decoding.
  return utf8_lossy(bytes);
}

// Decodes one code point of valid UTF-8 at `i`, moving `i` past it.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = b(i);
  if (first < 0x80) return s[i++];
  std::size_t width = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  // The mask strips the length bits of the first byte. For E2 80 A8 the width is 3 and the mask
  // 0x0F: 2, then 0x80, then 0x2028, the line separator.
  std::uint32_t cp = first & (0x7F >> width);
  for (std::size_t k = 1; k < width; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += width;
  return cp;
}

// Unicode White_Space, so the "\r" before the line feed separates too.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::vector<std::string_view> split_white_space(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < line.size()) {
    const std::size_t at = i;
    const bool space = is_white_space(next_code_point(line, i));
    // Runs of white space give no empty words, since a word is pushed only on leaving it.
    if (space && in_word) words.push_back(line.substr(start, at - start));
    if (!space && !in_word) start = at;
    in_word = !space;
  }
  if (in_word) words.push_back(line.substr(start));
  return words;
}

json optional_json(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

}  // namespace

json payload_json(const GoogleCodePayload& payload) {
  return json{{"code", optional_json(payload.code)}, {"error", optional_json(payload.error)}};
}

// The first pair with this name wins. Names are compared undecoded, and a pair without "=" is
// skipped.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return decode_value(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

GoogleCodePayload payload_from_query(std::string_view query) {
  auto code = query_value(query, "code");
  // An empty code counts as none, so the error fields are tried next, the description before the
  // bare error.
  if (code && !code->empty()) return {std::move(code), std::nullopt};
  if (auto description = query_value(query, "error_description")) return {{}, description};
  if (auto error = query_value(query, "error")) return {{}, error};
  return {{}, "no code"};
}

RequestLine read_request_line(std::string_view line) {
  // next_code_point reads continuation bytes without checking bounds, so invalid text must stop
  // here.
  if (first_utf8_problem(line)) return {RequestLine::Kind::Drop, {}};
  const auto words = split_white_space(line);
  if (words.size() < 2) return {};
  const std::string_view target = words[1];
  const std::size_t question = target.find('?');
  // The path must match exactly: "GET /callback?code=a%2Fb HTTP/1.1" passes with the query
  // "code=a%2Fb", while "/callback/" does not. The method is not looked at.
  if (target.substr(0, question) != "/callback") return {};
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  return {RequestLine::Kind::Callback, std::string(query)};
}

// Quotes stay as they are, which suits text placed between tags but not inside an attribute.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string callback_page(std::string_view title, std::string_view text) {
  const std::string t = escape_html(title);
  return "<!doctype html><meta charset=utf-8><title>" + t +
         "</title><body style=\"font:16px -apple-system,sans-serif;display:grid;place-items:center;"
         "height:90vh;color:#333\"><div style=\"text-align:center\"><h1 style=\"font-weight:500;"
         "font-size:22px\">" +
         t + "</h1><p>" + escape_html(text) + "</p></div>";
}

std::string ok_reply(std::string_view title, std::string_view text) {
  const std::string page = callback_page(title, text);
  // The length counts bytes, not characters, as HTTP requires.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace quillet::google
