#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "core/desktop/spaces.h"

namespace quillet::spaces {

// The desktop side of a GTK window under an X11 window manager (_NET_WM_DESKTOP and the sticky
// state). `window` gives the window at each use; nothing once it is gone.
std::unique_ptr<DesktopWindow> x11_desktop_window(std::function<GtkWindow*()> window);

}  // namespace quillet::spaces
