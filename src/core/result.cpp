/*
 * Builds the JSON text that answers a call. A result is normally a json value that envelope_text
 * wraps and dumps. Text whose member order matters travels inside the same Outcome type as a
 * tagged binary value, made by success_text and recognised by is_json_text, and is pasted in
 * without parsing.
 */
#include "core/result.h"

#include <ostream>
#include <vector>

namespace quillet {
namespace {

// The binary subtype that marks a JSON value holding ready JSON text (see success_text).
constexpr std::uint64_t kJsonTextSubtype = 0x4a53;

// The subtype is tested as well, so a binary value without this mark is dumped like other JSON.
bool is_json_text(const json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kJsonTextSubtype;
}

}  // namespace

json Error::to_json() const {
  json out = {{"code", code}, {"message", message}};
  if (fields.is_object()) {
    for (const auto& [key, value] : fields.items()) {
      // An extra field must not overwrite the two members that callers rely on.
      if (key != "code" && key != "message") out[key] = value;
    }
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
  if (!error.code.empty()) out << '[' << error.code << "] ";
  return out << error.message;
}

Outcome success_text(std::string json_text) {
  return Outcome(json::binary(std::vector<std::uint8_t>(json_text.begin(), json_text.end()),
                              kJsonTextSubtype));
}

std::string dump_json(const json& value) {
  // Indent -1 gives compact output on one line; the replace handler writes U+FFFD for invalid
  // bytes where the default would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump_ordered_json(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string envelope_text(const Outcome& outcome) {
  if (outcome.ok && is_json_text(outcome.value)) {
    const auto& bytes = outcome.value.get_binary();
    return "{\"ok\":true,\"value\":" + std::string(bytes.begin(), bytes.end()) + "}";
  }
  if (outcome.ok) return dump_json(json{{"ok", true}, {"value", outcome.value}});
  const Error& error = outcome.error;
  return dump_json(
      json{{"ok", false}, {"error", error.code.empty() ? json(error.message) : error.to_json()}});
}

}  // namespace quillet
