#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quillet::shell {

inline constexpr int kWindowIconSize = 32;
extern const unsigned char kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

// The app's default window icon (a new reference).
GdkPixbuf* window_icon();

}  // namespace quillet::shell
