#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace quillet {

using json = nlohmann::json;

// The answer of one call: a JSON value, or a failure text that the page's promise rejects with.
struct Outcome {
  bool ok = true;
  json value;         // when ok
  std::string error;  // when not ok
  // When not empty, the success value's JSON text exactly as it is sent, for a result whose key
  // order is part of its form; `value` is then unused.
  std::string value_text;
};

inline Outcome success(json value = nullptr) { return Outcome{true, std::move(value), {}, {}}; }
inline Outcome failure(std::string text) { return Outcome{false, nullptr, std::move(text), {}}; }
inline Outcome success_text(std::string json_text) {
  return Outcome{true, nullptr, {}, std::move(json_text)};
}

// The answer's wire form: {"ok":true,"value":…} or {"ok":false,"error":"…"}. Texts that are not
// valid UTF-8 are repaired rather than thrown over, so every call still gets its answer.
std::string envelope_text(const Outcome& outcome);

// Dumps JSON without ever throwing on invalid UTF-8 inside strings.
std::string dump_json(const json& value);

// The failure of every command and operation whose body is not built yet.
inline constexpr const char* kNotAvailable = "not available";

}  // namespace quillet
