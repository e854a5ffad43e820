#include "core/deep_link.h"

#include <glib.h>

#include "core/json_limits.h"
#include "core/result.h"

namespace quillet {

bool is_absolute_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  if (!g_utf8_validate(copy.c_str(), -1, nullptr)) return false;
  // GLib's reader wants a scheme, so relative references fail here as they should.
  return g_uri_is_valid(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
}

std::optional<std::vector<std::string>> read_url_list(std::string_view payload) {
  // A list of texts: one level deep. The command line it comes from is at most a few MiB.
  auto parsed = parse_json_within(payload, {8u << 20, 1});
  if (!parsed || !parsed->is_array()) return std::nullopt;
  const json& list = *parsed;
  std::vector<std::string> urls;
  for (const auto& item : list) {
    if (!item.is_string() || !is_absolute_url(item.get_ref<const std::string&>()))
      return std::nullopt;
    urls.push_back(item.get<std::string>());
  }
  return urls;
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& args) {
  const std::string_view scheme = kDeepLinkScheme;
  std::vector<std::string> out;
  for (const auto& arg : args) {
    if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') continue;
    if (g_ascii_strncasecmp(arg.c_str(), kDeepLinkScheme, scheme.size()) == 0) out.push_back(arg);
  }
  return out;
}

}  // namespace quillet
