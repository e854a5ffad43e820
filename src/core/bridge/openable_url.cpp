/*
 * Decides whether a link may be opened and returns the text to open, written anew from its parsed
 * parts. openable_url parses the link once with GLib and branches on the scheme: web addresses
 * only need a host, while mail_url and phone_url take their links apart further. These two decode
 * a part before they test it, so an escape can't hide a character from the checks. On failure the
 * result is empty and `refusal` holds the reason; on success `refusal` is left as it was.
 */
#include "core/bridge/openable_url.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace quillet::shell {
namespace {

constexpr const char* kOnlyThese =
    "forbidden url: only mailto:, tel:, http:// and https:// may be opened";
constexpr const char* kNotAUrl = "forbidden url: not a valid URL";
constexpr const char* kNoHost = "forbidden url: a web address needs a host";
constexpr const char* kNotAnAddress = "forbidden url: not a mail address";
constexpr const char* kNotANumber = "forbidden url: not a phone number";

struct UriFree {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
// Strings returned by GLib must go back through g_free.
struct TextFree {
  void operator()(char* text) const noexcept { g_free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

std::optional<std::string> unescape(std::string_view text) {
  // Nothing for an escape that is not one or that makes a NUL.
  Text out(g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr));
  if (!out) return std::nullopt;
  return std::string(out.get());
}

// `allowed` lists characters to leave as they are besides letters, digits and "-._~"; null adds
// none, so "a b&c" becomes "a%20b%26c". FALSE has the bytes of non-ASCII characters encoded too.
std::string escape(const std::string& text, const char* allowed) {
  Text out(g_uri_escape_string(text.c_str(), allowed, FALSE));
  return out.get();
}

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would count as
    // below 0x20 without the cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// One mail address: local@domain, nothing a mail program could take for an option, a display
// name or a second header.
bool is_mail_address(std::string_view text) {
  // The last "@" divides the address, and neither side of it may be empty.
  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  if (text.front() == '-' || has_control(text)) return false;
  return text.find_first_of(" <>()[]\\,;:\"") == std::string_view::npos;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one; callers must
// expect them. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(by, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// The recipients as they will be written ("" for none), or nothing when one is not an address.
// An address that decodes to "?" or "&" would start or split the header part of the link in the
// mail program's hands, and "%" would do the same to one that decodes twice: none is an address.
// Everything but the address characters is written encoded, so "=" stays "%3D".
std::optional<std::string> recipients(std::string_view escaped) {
  // Decoded before the split, so "%2C" separates recipients just as a comma does. The parts below
  // point into this string, which has to live as long as the loop.
  auto text = unescape(escaped);
  if (!text) return std::nullopt;
  std::string out;
  for (auto part : split(*text, ',')) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Stray commas are tolerated: "a@x,, b@y" comes out as "a@x,b@y".
    if (part.empty()) continue;
    if (!is_mail_address(part) || part.find_first_of("?&%") != std::string_view::npos)
      return std::nullopt;
    if (!out.empty()) out += ',';
    out += escape(std::string(part), "@!$'*+^_`{|}~");
  }
  return out;
}

std::optional<std::string> mail_url(GUri* uri, std::string& refusal) {
  // A mail link has no "//" part, so a host or user info means it is not a plain list of
  // addresses.
  if (g_uri_get_host(uri) || g_uri_get_userinfo(uri)) return refusal = kNotAnAddress, std::nullopt;
  auto to = recipients(g_uri_get_path(uri));
  if (!to) return refusal = kNotAnAddress, std::nullopt;
  std::string fields;
  if (const char* query = g_uri_get_query(uri)) {
    static constexpr std::array<std::string_view, 5> kKept{"to", "cc", "bcc", "subject", "body"};
    for (auto field : split(query, '&')) {
      const auto eq = field.find('=');
      // Without "=" `eq` is npos: the whole field is then the name, and its value is empty.
      auto name = unescape(field.substr(0, eq));
      if (!name) return refusal = kNotAUrl, std::nullopt;
      std::string lower(name->size(), '\0');
      std::transform(name->begin(), name->end(), lower.begin(), g_ascii_tolower);
      // Other fields, and the empty ones between two "&", are dropped without refusing the link.
      if (std::find(kKept.begin(), kKept.end(), lower) == kKept.end()) continue;
      const std::string_view raw = eq == std::string_view::npos ? "" : field.substr(eq + 1);
      std::string value;
      if (lower == "subject" || lower == "body") {
        auto text = unescape(raw);
        if (!text) return refusal = kNotAUrl, std::nullopt;
        // With nothing extra allowed, a "&" or "=" in the text is written as "%26" or "%3D" and
        // can't begin another field; line breaks in a body are encoded again as well.
        value = escape(*text, nullptr);
      } else {
        auto list = recipients(raw);
        if (!list) return refusal = kNotAnAddress, std::nullopt;
        value = *list;
      }
      // The first field kept gets "?", later ones "&": "?x=1&Subject=Hi%20there" becomes
      // "?subject=Hi%20there".
      fields += (fields.empty() ? "?" : "&") + lower + "=" + value;
    }
  }
  // Only the checked parts are put together, so a fragment of the link is left behind.
  return "mailto:" + *to + fields;
}

// Accepts digits with separators, an optional leading "+" and an optional numeric extension.
// Spaces are dropped: "(030) 12-3" becomes "tel:(030)12-3".
std::optional<std::string> phone_url(GUri* uri, std::string& refusal) {
  if (g_uri_get_host(uri) || g_uri_get_query(uri) || g_uri_get_fragment(uri))
    return refusal = kNotANumber, std::nullopt;
  auto text = unescape(g_uri_get_path(uri));
  if (!text) return refusal = kNotANumber, std::nullopt;
  std::string_view number = *text;
  std::string_view extension;
  if (const auto semi = number.find(';'); semi != std::string_view::npos) {
    extension = number.substr(semi);
    number = number.substr(0, semi);
    constexpr std::string_view kExt = ";ext=";
    // The extension is the only parameter accepted and needs at least one digit: ";ext=12" passes,
    // ";ext=" and ";ext=1;a=2" do not, the latter because its second ";" is no digit.
    if (!extension.starts_with(kExt) || extension.size() == kExt.size() ||
        !std::all_of(extension.begin() + kExt.size(), extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return refusal = kNotANumber, std::nullopt;
    }
  }
  std::string out = "tel:";
  int digits = 0;
  for (std::size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    if (g_ascii_isdigit(c)) {
      ++digits;
      out += c;
    } else if (c == '+' && i == 0) {
      // Only as the very first character; even a space before the "+" makes the number invalid.
      out += c;
    } else if (c == '-' || c == '.' || c == '(' || c == ')') {
      // Visual separators, but not in front: "tel:--help" is no number.
      if (digits == 0 && c != '(') return refusal = kNotANumber, std::nullopt;
      out += c;
    } else if (c != ' ') {
      return refusal = kNotANumber, std::nullopt;
    }
  }
  // Reached with no digits by an empty number or by a lone "+" or "(".
  if (digits == 0) return refusal = kNotANumber, std::nullopt;
  return out + std::string(extension);
}

}  // namespace

std::optional<std::string> openable_url(std::string_view url, std::string& refusal) {
  // Has to come before the parse, which takes a C string and would stop at a NUL, leaving the rest
  // unchecked.
  if (url.find('\0') != std::string_view::npos || has_control(url))
    return refusal = kNotAUrl, std::nullopt;
  const std::string text(url);
  // G_URI_FLAGS_ENCODED keeps the path and the query percent-encoded. The helpers decode them once
  // themselves; decoding here as well would turn "%2526" into "&" instead of "%26".
  std::unique_ptr<GUri, UriFree> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return refusal = kNotAUrl, std::nullopt;
  const std::string scheme = g_uri_get_scheme(uri.get());  // GUri gives it in lower case
  if (scheme == "http" || scheme == "https") {
    const char* host = g_uri_get_host(uri.get());
    // An empty host is refused like a missing one.
    if (!host || !*host) return refusal = kNoHost, std::nullopt;
    Text out(g_uri_to_string(uri.get()));
    return std::string(out.get());
  }
  if (scheme == "mailto") return mail_url(uri.get(), refusal);
  if (scheme == "tel") return phone_url(uri.get(), refusal);
  // Any other scheme ends here, so a new one stays refused until it gets a branch above.
  return refusal = kOnlyThese, std::nullopt;
}

}  // namespace quillet::shell
