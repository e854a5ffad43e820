#include "core/desktop/spaces.h"

namespace quillet::spaces {

void SpacesBehavior::apply(DesktopWindow& window, bool on) {
  if (!window.reachable()) return;
  const bool was_on = on_every_desktop_;
  if (!was_on && on) {
    // Pinned twice in a row keeps the first desktop: by then the window shows on all of them.
    auto desktop = window.desktop();
    remembered_ = desktop ? desktop : window.current_desktop();
  }
  window.set_on_every_desktop(on);
  on_every_desktop_ = on;
  if (was_on && !on) {
    auto back = remembered_;
    remembered_.reset();
    if (back) {
      window.move_to_desktop(*back);
      window.present();
    }
  }
}

}  // namespace quillet::spaces
