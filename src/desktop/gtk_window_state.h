#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quillet::desktop {

// Keeps the notes window's size, position and maximized state in ".window-state.json" of the
// app's config folder. Visibility is never saved or restored.
void restore_window_frame(GtkWindow* window, const std::string& label);
void track_window_frame(GtkWindow* window, const std::string& label);
void save_window_frame(const std::string& label);

}  // namespace quillet::desktop
