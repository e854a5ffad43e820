#pragma once

#include <functional>
#include <optional>

#include "core/desktop/spaces.h"
#include "core/desktop/window.h"
#include "core/result.h"

namespace quillet::desktop {

// Answers a call after its body returned.
using Answer = std::function<void(const Outcome&)>;

// The notes window's frame in logical pixels, or "no main window" or the failed query's text.
Outcome window_frame(WindowLookup& windows);

// Places the notes window at a frame or as a strip at a side of its monitor's work area. When
// the window first has to leave full screen or the maximized state, the answer waits for the
// window manager: the function comes from `answer_later`, and nothing is returned. Without
// `answer_later` the placement goes on at once.
std::optional<Outcome> place_window(WindowLookup& windows, const json& place,
                                    const std::function<Answer()>& answer_later);

// Keeps the notes window above other windows and on every desktop, or ends both.
Outcome set_on_top(HostWindow* main, spaces::DesktopWindow* desktop_side,
                   spaces::SpacesBehavior& spaces, bool on);

inline constexpr const char* kNoMainWindow = "no main window";
inline constexpr const char* kNoScreen = "no screen";

}  // namespace quillet::desktop
