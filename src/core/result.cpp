#include "core/result.h"

namespace quillet {

std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string envelope_text(const Outcome& outcome) {
  if (outcome.ok && !outcome.value_text.empty())
    return "{\"ok\":true,\"value\":" + outcome.value_text + "}";
  json answer = outcome.ok ? json{{"ok", true}, {"value", outcome.value}}
                           : json{{"ok", false}, {"error", outcome.error}};
  return dump_json(answer);
}

}  // namespace quillet
