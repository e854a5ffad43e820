#pragma once

#include <webkit2/webkit2.h>

#include "core/desktop/file_chooser_labels.h"

namespace quillet::shell {

// The texts of the file chooser; main thread only. Until the notes window sends its own, the
// Russian defaults (the menus start in Russian too).
void set_file_chooser_labels(desktop::FileChooserLabels labels);
const desktop::FileChooserLabels& file_chooser_labels();

// A page's file input opens the system's file chooser with those texts, instead of WebKit's own
// dialog, whose texts follow the process locale rather than the app's interface language.
void connect_file_chooser(WebKitWebView* view);

}  // namespace quillet::shell
