#pragma once

#include <functional>

#include "core/desktop/states.h"
#include "core/desktop/window.h"
#include "core/result.h"
#include "core/shared_state.h"

namespace quillet::desktop {

inline constexpr const char* kNoPreviewWindow = "no preview window";
// The share of the work area's width and height that the preview window takes.
inline constexpr double kPreviewShare = 0.8;

// The preview window's frame on a work area (both in logical pixels): the share of its width and
// height in whole pixels, centred, the halves cut to whole pixels.
Frame preview_frame(const Rect& work_area);

// Hands "preview-open" with the payload to the preview window.
using SendPreviewOpen = std::function<Result<>(const json& payload)>;

// Sizes and centres the preview window on the notes window's monitor (the preview window's own
// when there is no notes window), stores the payload, tells the preview window and shows and
// focuses it, in that order. The first failure ends the command; the steps before it stay done.
Outcome show_preview(WindowLookup& windows, Shared<PreviewState>& state, const json& payload,
                     const SendPreviewOpen& send);

// The payload of the last `show_preview`, or null.
Outcome preview_payload(Shared<PreviewState>& state);

}  // namespace quillet::desktop
