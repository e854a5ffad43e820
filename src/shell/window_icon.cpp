#include "shell/window_icon.h"

namespace quillet::shell {

GdkPixbuf* window_icon() {
  // The bytes are static, so the pixbuf may borrow them without a destroy function.
  return gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                  kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
}

}  // namespace quillet::shell
