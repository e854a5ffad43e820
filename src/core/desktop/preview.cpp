/*
 * Places, fills and shows the preview window, and keeps the last payload in shared state for
 * preview_payload.
 */
#include "core/desktop/preview.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace quillet::desktop {
namespace {

constexpr double kMaxSize = 4294967295.0;

// Clamping first turns a negative size into 0.
double whole_size(double v) { return std::trunc(std::clamp(v, 0.0, kMaxSize)); }

}  // namespace

Frame preview_frame(const Rect& area) {
  const double w = whole_size(kPreviewShare * area.w);
  const double h = whole_size(kPreviewShare * area.h);
  // For an area 1001 wide, w is 800 and the offset is 100.5 cut to 100.
  return {area.x + std::trunc((area.w - w) / 2), area.y + std::trunc((area.h - h) / 2), w, h};
}

Outcome show_preview(WindowLookup& windows, Shared<PreviewState>& state, const json& payload,
                     const SendPreviewOpen& send) {
  HostWindow* preview = windows.find(kPreview);
  if (!preview) return failure(kNoPreviewWindow);
  HostWindow* main = windows.find(kMain);
  auto monitor = (main ? main : preview)->current_monitor();
  if (!monitor) return failure(monitor.error);
  // Without a monitor the window keeps its size and position but is still shown.
  if (*monitor) {
    const Frame frame = preview_frame(monitor_rects(std::span(&**monitor, 1)).front());
    if (auto s = preview->set_size({frame.w, frame.h}); !s.ok) return s.error;
    if (auto s = preview->set_position({frame.x, frame.y}); !s.ok) return s.error;
  }
  // Stored before sending, so preview_payload can return it even if the send fails.
  state.with([&](PreviewState& s) { s.payload = payload; });
  if (auto s = send(payload); !s.ok) return s.error;
  if (auto s = preview->show(); !s.ok) return s.error;
  if (auto s = preview->set_focus(); !s.ok) return s.error;
  return success();
}

Outcome preview_payload(Shared<PreviewState>& state) {
  json copy = state.with([](PreviewState& s) { return s.payload; });
  return success(std::move(copy));
}

}  // namespace quillet::desktop
