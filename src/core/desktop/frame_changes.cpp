/*
 * Compares each frame with the one before it, so every window needs a FrameChanges of its own.
 */
#include "core/desktop/frame_changes.h"

namespace quillet::desktop {

FrameChange FrameChanges::update(const ConfiguredFrame& frame) {
  FrameChange change;
  if (last_) {
    change.moved = frame.x != last_->x || frame.y != last_->y;
    change.resized = frame.width != last_->width || frame.height != last_->height;
  }
  last_ = frame;
  return change;
}

}  // namespace quillet::desktop
