#pragma once

#include <string>

#include "core/result.h"

namespace quillet::desktop {

// The texts of the file chooser the host draws for a page's file input (the toolbar's
// attach button): sent by the notes window in the interface language beside the menu labels.
struct FileChooserLabels {
  std::string title, cancel, accept;

  bool operator==(const FileChooserLabels&) const = default;
};

// The Russian texts, used until the notes window sends its own (as the menus do).
FileChooserLabels default_file_chooser_labels();

// Reads an object holding the strings "title", "cancel" and "accept" (other keys are skipped).
// Answers the record or why it was refused.
Result<FileChooserLabels> deserialize_file_chooser_labels(const json& value);

}  // namespace quillet::desktop
