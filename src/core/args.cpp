/*
 * Reads a command's JSON arguments one key at a time into typed values, and words a refusal when
 * one is missing or has the wrong type. The typed readers get their value through `find`, which
 * gives nothing once a refusal stands. A caller can therefore read several arguments in a row and
 * check for failure afterwards, with the first problem being the one reported.
 */
#include "core/args.h"

#include <cmath>
#include <limits>

namespace quillet {

// Signed and unsigned integers share one name, since the difference is only in how the JSON
// library stores them.
const char* json_kind_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a fraction";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    default:
      return "an unknown value";
  }
}

ArgReader::ArgReader(std::string_view command, const json& args) : command_(command), args_(args) {}

// For key `n` of command `c` the text starts "invalid args `n` for command `c`: ". It overwrites
// `refusal_`, so call it only after `find` has shown that no earlier refusal stands.
void ArgReader::refuse(std::string_view key, const std::string& reason) {
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

void ArgReader::mismatch(std::string_view key, const json& value, const char* expected) {
  refuse(key, std::string("expected ") + expected + ", got " + json_kind_name(value));
}

// The pointer leads into `args_` and is not a copy. A key holding null counts as present, so it is
// the caller's type check that refuses it.
const json* ArgReader::find(std::string_view key, bool required) {
  if (failed()) return nullptr;
  // Arguments that are not an object hold no keys at all.
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) return &*it;
  }
  if (required) refuse(key, "command " + command_ + " missing required key " + std::string(key));
  return nullptr;
}

std::optional<std::string> ArgReader::text(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  // `mismatch` returns nothing, so the comma records the refusal and then yields the empty result;
  // the other readers do the same.
  if (!value->is_string()) return mismatch(key, *value, "a string"), std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> ArgReader::boolean(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return mismatch(key, *value, "a boolean"), std::nullopt;
  return value->get<bool>();
}

// The outer optional is empty when reading failed; the inner one is empty when the key is absent
// or null.
std::optional<std::optional<std::string>> ArgReader::optional_text(std::string_view key) {
  // Needed because `find` also returns null after an earlier refusal, which would otherwise pass
  // for an absent key.
  if (failed()) return std::nullopt;
  const json* value = find(key, false);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return mismatch(key, *value, "a string or null"), std::nullopt;
  return std::optional<std::string>{value->get<std::string>()};
}

// Accepts 0 to 4294967295. 4294967296 and -1 are refused with the number quoted, while 5.0 is
// refused as a fraction.
std::optional<std::uint32_t> ArgReader::whole_number(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // Must be tested first, because `is_number_integer` is true for unsigned values as well, and a
  // very large one read as signed would turn negative.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
    return refuse(key, "expected a whole number from 0 to 4294967295, got " + std::to_string(n)),
           std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    // The sign is checked before the cast, which would turn -1 into a huge positive number.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
    return refuse(key, "expected a whole number from 0 to 4294967295, got " + std::to_string(n)),
           std::nullopt;
  }
  return mismatch(key, *value, "a whole number"), std::nullopt;
}

std::optional<std::vector<std::string>> ArgReader::text_list(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  if (!value->is_array()) return mismatch(key, *value, "a list of strings"), std::nullopt;
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_string())
      return mismatch(key, item, "a list of strings with each item a string"), std::nullopt;
    // One wrong item refuses the whole list: ["a", 3] reports "got an integer". An empty list is
    // accepted.
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<json> ArgReader::record(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  if (!value->is_object()) return mismatch(key, *value, "an object"), std::nullopt;
  // Returns a copy, which stays valid after the arguments are gone.
  return *value;
}

std::optional<double> ArgReader::number(std::string_view key) {
  const json* value = find(key, true);
  if (!value) return std::nullopt;
  // Integers pass as well as fractions, so 3 is read as 3.0.
  if (!value->is_number()) return mismatch(key, *value, "a number"), std::nullopt;
  const double n = value->get<double>();
  // Infinity and NaN cannot be written in JSON text, but a `json` value built in code can hold
  // them.
  if (!std::isfinite(n)) return mismatch(key, *value, "a finite number"), std::nullopt;
  return n;
}

}  // namespace quillet
