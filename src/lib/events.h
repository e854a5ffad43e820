#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace quillet {

// Sends an event to every window, or to the windows with label `to`. Callable from any thread:
// the sending itself happens on the main thread. A send that finds no window is dropped.
void emit_event(const std::string& event, const json& payload,
                const std::optional<std::string>& to = {});

// The payload-less events of menus and tray go to the notes window only.
inline void emit_to_main(const std::string& event) {
  emit_event(event, nullptr, std::string("main"));
}

}  // namespace quillet
