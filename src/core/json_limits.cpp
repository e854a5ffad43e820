/*
 * One pass over the bytes tracks string state and bracket depth, and the recursive parser runs
 * only on text that passed it.
 */
#include "core/json_limits.h"

namespace quillet {

JsonBound check_json_bounds(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) return JsonBound::TooLarge;
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // Compared after counting this bracket: with max_depth 2, "[[" passes and "[[[" stops at
        // the third.
        if (++depth > limits.max_depth) return JsonBound::TooDeep;
        break;
      case ']':
      case '}':
        // The depth is unsigned, so a stray closer at zero must not wrap it round.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return JsonBound::Within;
}

std::optional<json> parse_json_within(std::string_view text, const JsonLimits& limits) {
  if (check_json_bounds(text, limits) != JsonBound::Within) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace quillet
