#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

inline constexpr const char* kDeepLinkScheme = "quillet";
inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The payload of "deep-link://new-url": a JSON array whose elements are all strings holding
// valid absolute URLs (white space around the array allowed, nothing else after it). Nothing
// for any other payload; an empty list is a valid list.
std::optional<std::vector<std::string>> read_url_list(std::string_view payload);

bool is_absolute_url(std::string_view text);

// The command-line arguments that are links of the app's own scheme, in order.
std::vector<std::string> deep_links_in(const std::vector<std::string>& args);

}  // namespace quillet
