#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::notes {

// Groups nest at most this many levels below the notes root; a note lies at most one level deeper.
inline constexpr std::size_t kMaxGroupDepth = 8;

inline constexpr std::string_view kNoteSuffix = ".md";
inline constexpr std::string_view kTrashFolder = ".trash";

// The NFC form of a UTF-8 text; nothing when the bytes are not UTF-8.
std::optional<std::string> to_nfc(std::string_view text);
// True when the text is UTF-8 made only of characters that no normalisation changes (ASCII, the
// rest of Latin-1 and the Cyrillic letters, as most names are); false means "ask to_nfc".
bool surely_nfc(std::string_view text);

// Two names are the same name when they are equal after Unicode normalisation and lower-casing
// (the Russian lower case, which is Unicode's default one), as the notes library compares them.
bool same_name(std::string_view a, std::string_view b);

// The components of a note id or group path that came from outside the user's typing, in NFC;
// nothing when it is not one: it must be relative, "/"-separated, with no empty component and
// none beginning with "." (so no ".", ".." or hidden folder), and not deeper than the library.
std::optional<std::vector<std::string>> note_id_parts(std::string_view id);
std::optional<std::vector<std::string>> group_path_parts(std::string_view path);

// True when a name holds a control character (C0, DEL, C1) or a bidirectional embedding,
// override or isolate (U+202A to U+202E, U+2066 to U+2069): such a name shows as something other
// than it is, in the app and in every file manager and terminal. Texts that are not UTF-8 are
// checked byte by byte.
bool has_hidden_characters(std::string_view name);
// The failure of a new note or group name that has_hidden_characters refuses.
inline constexpr const char* kHiddenCharacters =
    "a name may not contain control characters or text direction overrides";

enum class Kind { Note, Group };
const char* kind_word(Kind kind);  // "note" or "group"

struct TrashEntry {
  std::string key;   // its name in ".trash", unchanged
  std::string name;  // the base-name part, NFC
  Kind kind = Kind::Note;
  std::int64_t deleted = 0;  // UTC ms since 1970
};

// UTC year-month-day-hour-minute-second joined by "-": 2025-03-07-14-05-09.
std::string trash_stamp(std::time_t at);
std::string trash_name(std::string_view base_name, Kind kind, std::time_t at);
// Nothing when the name is not a trash entry's of that folder flag.
std::optional<TrashEntry> parse_trash_name(std::string_view key, bool is_folder);

// `<kind> "<name>" already exists`: the page turns this failure into its NameTakenError.
std::string name_taken(Kind kind, std::string_view name);

}  // namespace quillet::notes
