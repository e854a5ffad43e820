#pragma once

#include <string>
#include <string_view>

namespace quillet::notes {

// The answer of `scan_notes`: the ScanResult JSON text, or the failure text.
struct ScanAnswer {
  bool ok = false;
  std::string text;
};

// Creates the notes root when missing, then lists its notes and groups in walk order:
// {"notes":[{"id":…,"modified":…},…],"groups":[…]}. Ids and paths are NFC; hidden entries,
// symbolic links, names that are not UTF-8 and folders below the deepest group level are left
// out. An empty root means the home folder is unknown.
ScanAnswer scan_notes_folder(const std::string& root);

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quillet::notes
