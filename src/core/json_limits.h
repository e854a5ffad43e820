#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet {

// JSON that reaches the host from outside it (a page's bridge message, a file a page could have
// written) is checked against these before it is parsed. The parser and the serializer recurse
// once per level of nesting, so a text nested a hundred thousand levels deep would otherwise
// overflow the stack; and a text of any size would be taken into memory whole.
struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;
};

// No value the app itself sends or keeps nests deeper than a handful of levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

enum class JsonBound { Within, TooLarge, TooDeep };

// Checks the size and the nesting of a JSON text in one pass, without parsing it: brackets
// inside strings do not count. Text that is not JSON may pass; the parser refuses it after.
JsonBound check_json_bounds(std::string_view text, const JsonLimits& limits);

// The value of a JSON text within the limits; nothing when it is over one or is not JSON.
std::optional<json> parse_json_within(std::string_view text, const JsonLimits& limits);

}  // namespace quillet
