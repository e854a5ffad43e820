#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/notes/note_names.h"
#include "core/result.h"

namespace quillet::notes {

// What a note write expects to replace.
struct WriteCheck {
  enum class Mode {
    Any,   // whatever is there, or nothing
    New,   // no file of that name (in any normal form): a note being created
    Seen,  // exactly the file version that was read
  };
  Mode mode = Mode::Any;
  std::string version;  // for Seen
};

// Replaces the file at the absolute `path`, in a folder that exists, with `bytes` as notes are
// written: through a hidden temporary file beside it, flushed to disk, moved over it, and the
// folder flushed, so a reader or a crash finds the old bytes or the new ones, never a part. The
// file keeps its permission bits; anything of that name that is not a regular file is refused.
// Failures are bare English texts, as the generic file calls answer them.
Outcome replace_file(const std::string& path, std::string_view bytes);

// The failure of a write whose note is no longer the version that was read.
inline constexpr const char* kMovedOn = "note changed on disk since it was read";

// The file operations behind the page's note members, on the notes root. Ids and group paths
// are checked (note_id_parts, group_path_parts) and walked below the root one folder at a time
// without following symbolic links, so nothing a caller names can lead outside it. An id in NFC
// also finds a file whose name on disk is in another normal form. No operation replaces an entry
// it did not mean to: every move is a no-replace rename, and a clash of names (compared as
// same_name does) is the name_taken failure. Failure texts are English and hold no paths.
class NotesFolder {
 public:
  explicit NotesFolder(std::string root);

  // null when the note does not exist; else {"text", "version"}. Any other failure is a failure.
  // `unless`: the version the caller holds the text of; when the file is still at it, the answer
  // is {version, unchanged: true} without the text, so a save does not read a long note again.
  Outcome read_note(std::string_view id, std::optional<std::string_view> unless = {}) const;
  // Writes through a hidden temporary file that is flushed and then moved into place, creating
  // the note's folders when missing; answers {"version"} of the new file.
  Outcome write_note(std::string_view id, std::string_view text, const WriteCheck& check) const;
  Outcome rename_note(std::string_view from, std::string_view to) const;
  Outcome trash_note(std::string_view id) const;
  Outcome create_group(std::string_view path) const;
  Outcome rename_group(std::string_view from, std::string_view to) const;
  Outcome trash_group(std::string_view path) const;
  // [{"key","name","kind","deleted"}], newest first.
  Outcome list_trash() const;
  // Moves the trash entry `key` to the top level as `name` (".md" added for a note).
  Outcome restore(std::string_view key, std::string_view name) const;

  // The clock of trash stamps; tests set it.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

  static constexpr const char* kInvalidId = "invalid note id";
  static constexpr const char* kInvalidGroup = "invalid group path";

 private:
  Outcome rename_entry(Kind kind, std::string_view from, std::string_view to) const;
  Outcome trash_entry(Kind kind, std::string_view id) const;

  std::string root_;
};

}  // namespace quillet::notes
