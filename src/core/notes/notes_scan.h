#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::notes {

// Creates the notes root when missing, then lists its notes and groups in walk order:
// {"notes":[{"id":…,"modified":…},…],"groups":[…]}. Ids and paths are NFC; hidden entries,
// symbolic links, names that are not UTF-8 and folders below the deepest group level are left
// out. An empty root means the home folder is unknown.
Result<std::string> scan_notes_folder(const std::string& root);

// Calls `each` with the name and type (a DT_ value) of every entry of the folder open on `fd`,
// "." and ".." included, in the system's order. Takes over `fd`: it is closed on return, failure
// included. A failure when the folder could not be read.
Result<> read_folder(int fd, const std::function<void(const char* name, unsigned char type)>& each);

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quillet::notes
