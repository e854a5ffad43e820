/*
 * Reads and changes the notes window's place. place_window checks the request, takes the window
 * out of full screen and the maximized state, then runs place_now at once or hands it to
 * when_settled. place_now chooses a monitor, computes the target and applies it.
 */
#include "core/desktop/placement.h"

namespace quillet::desktop {

Outcome window_frame(WindowLookup& windows) {
  HostWindow* main = windows.find(kMain);
  if (!main) return failure(kNoMainWindow);
  auto scale = main->scale_factor();
  if (!scale) return failure(scale.error);
  auto position = main->outer_position();
  if (!position) return failure(position.error);
  auto size = main->content_size();
  if (!size) return failure(size.error);
  // Guards the divisions against a scale of zero or less. At scale 1.5 a physical x of 300 becomes
  // 200.
  const double s = *scale > 0 ? *scale : 1;
  return success(frame_json({(*position).x / s, (*position).y / s, (*size).w / s, (*size).h / s}));
}

namespace {

Outcome place_now(WindowLookup& windows, const Place& place) {
  // Looked up again because a delayed call may run after the window has gone.
  HostWindow* main = windows.find(kMain);
  if (!main) return failure(kNoMainWindow);
  auto current = main->current_monitor();
  if (!current) return failure(current.error);
  auto primary = main->primary_monitor();
  if (!primary) return failure(primary.error);
  // A successful query can still hold no monitor; the primary one then stands in.
  const std::optional<Monitor>& monitor = *current ? *current : *primary;
  if (!monitor) return failure(kNoScreen);
  const Rect work_area = monitor_rects(std::span(&*monitor, 1)).front();

  Target target;
  if (const auto* side = std::get_if<SidePlace>(&place)) {
    target = side_target(*side, work_area, main->decoration());
  } else {
    auto all = main->all_monitors();
    if (!all) return failure(all.error);
    target = frame_target(std::get<FramePlace>(place).frame, work_area, monitor_rects(*all));
  }
  // Before the size, so that a strip narrower than the usual minimum is not widened again.
  main->set_min_width(target.min_width);
  if (auto s = main->set_size({target.frame.w, target.frame.h}); !s.ok) return s.error;
  if (auto s = main->set_position({target.frame.x, target.frame.y}); !s.ok) return s.error;
  return success();
}

}  // namespace

std::optional<Outcome> place_window(WindowLookup& windows, const json& place_arg,
                                    const std::function<Answer()>& answer_later) {
  PlaceRead read = read_place(place_arg);
  // Checked before the window is touched, so a malformed request changes nothing.
  if (!read.error.empty())
    return failure("invalid args `place` for command `place_window`: " + read.error);
  HostWindow* main = windows.find(kMain);
  if (!main) return failure(kNoMainWindow);

  auto full_screen = main->is_full_screen();
  // A failed query counts as not being in full screen, and the placement goes on.
  if (full_screen && *full_screen) {
    if (auto s = main->leave_full_screen(); !s.ok) return s.error;
  }
  if (auto s = main->unmaximize(); !s.ok) return s.error;

  // A call answered later holds back the synchronous calls behind it, so it is asked for only
  // when there is something to wait for.
  if (answer_later && main->settling()) {
    // The request is copied because `read` ends with this call, while `windows` is held by
    // reference and must outlive the callback.
    main->when_settled([&windows, place = read.place, answer = answer_later()] {
      answer(place_now(windows, place));
    });
    return std::nullopt;
  }
  return place_now(windows, read.place);
}

Outcome set_on_top(HostWindow* main, spaces::DesktopWindow* desktop_side,
                   spaces::SpacesBehavior& spaces, bool on) {
  if (!main) return failure(kNoMainWindow);
  if (auto s = main->set_always_on_top(on); !s.ok) return s.error;
  // Reached only once the window accepted the on-top setting; without a desktop side this step is
  // skipped.
  if (desktop_side) spaces.apply(*desktop_side, on);
  return success();
}

}  // namespace quillet::desktop
