#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillet {

// Reads a command's named arguments, one key at a time, in the order the command declares them.
// The first missing or ill-typed key ends the reading: it is kept as the refusal text and every
// later read gives nothing without looking at its key.
class ArgReader {
 public:
  ArgReader(std::string_view command, const json& args);

  std::optional<std::string> text(std::string_view key);
  std::optional<bool> boolean(std::string_view key);
  // Absent or null is none (the outer optional holds an empty inner optional).
  std::optional<std::optional<std::string>> optional_text(std::string_view key);
  // A JSON integer from 0 to 4294967295.
  std::optional<std::uint32_t> whole_number(std::string_view key);
  std::optional<std::vector<std::string>> text_list(std::string_view key);
  // A JSON object, handed whole to the record's own reader.
  std::optional<json> record(std::string_view key);
  // A JSON number (integer or fraction).
  std::optional<double> number(std::string_view key);
  // Any JSON value, handed whole to `read`, which answers the record or why it refused it.
  template <typename T, typename Read>
  std::optional<T> parsed(std::string_view key, Read read) {
    const json* value = find(key, true);
    if (!value) return std::nullopt;
    Result<T> result = read(*value);
    if (!result) return refuse(key, result.error.message), std::nullopt;
    return std::move(result.value);
  }

  bool failed() const { return !refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }

 private:
  const json* find(std::string_view key, bool required);
  void refuse(std::string_view key, const std::string& reason);
  void mismatch(std::string_view key, const json& value, const char* expected);

  std::string command_;
  const json& args_;
  std::string refusal_;
};

// How a JSON value's type is named in refusal texts ("a string", "an integer", …).
const char* json_kind_name(const json& value);

}  // namespace quillet
