/*
 * Checks the name rules for notes and groups: when two names count as equal, which slash-separated
 * paths are accepted, how a trash entry's name is built and parsed back, and how a name clash is
 * worded. Tables of inputs and expected answers drive the first three tests. Normalisation to NFC
 * runs through them: it helps decide equality, and it shapes the parts and names that come back.
 */
#include <gtest/gtest.h>

#include "core/notes/note_names.h"

namespace quillet::notes {
namespace {

TEST(NoteNames, SameNameIgnoresLetterCaseAndNormalForm) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Letter case and accent spelling are evened out before comparing, so U+0130 matches "i" plus a
  // combining dot. Nothing is trimmed: a trailing space makes another name.
  const Case cases[] = {
      {"Work", "work", true},
      {"ПЛАН", "план", true},
      {"Ёлка", "ёлка", true},
      {"Ёлка", "елка", false},  // ё is a letter of its own
      {"Caf\u00e9", "CAFE\u0301", true},
      {"İstanbul", "i\u0307stanbul", true},
      {"Plan", "Plan ", false},
      {"Plan", "Plan 2", false},
      {"a\xff", "a\xff", true},  // not UTF-8: only the same bytes
      {"a\xff", "A\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(NoteNames, IdsAndGroupPathsFromOutsideAreChecked) {
  struct Case {
    // An owned string, since the row with an embedded NUL needs its explicit length of 3; as a C
    // string it would end after "a" and be a valid name.
    std::string path;
    bool note;
    bool group;
  };
  // Nine parts are one too many for a group but fine for a note, whose last part is the note
  // itself. With "/10" added, nine groups would stand above the note, so both checks refuse it.
  const std::string nine = "1/2/3/4/5/6/7/8/9";
  const Case cases[] = {
      {"Plan", true, true},          {"Work/2025/Plan", true, true},
      {"Входящие", true, true},      {nine, true, false},  // a note in the deepest group
      {nine + "/10", false, false},  {"", false, false},
      {"/abs", false, false},        {"a//b", false, false},
      {"a/", false, false},          {".", false, false},
      {"..", false, false},          {"Work/../x", false, false},
      {".trash/Plan", false, false}, {"Work/.git", false, false},
      {".Plan", false, false},       {std::string("a\0b", 3), false, false},
      {"bad\xff", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note_id_parts(c.path).has_value(), c.note) << c.path;
    EXPECT_EQ(group_path_parts(c.path).has_value(), c.group) << c.path;
  }
  EXPECT_EQ(*note_id_parts("Cafe\u0301s/Cafe\u0301"),
            (std::vector<std::string>{"Caf\u00e9s", "Caf\u00e9"}));
}

TEST(NoteNames, TrashNamesCarryAUtcStampAndParseBack) {
  const std::time_t at = 1741356309;  // 2025-03-07 14:05:09 UTC
  EXPECT_EQ(trash_stamp(at), "2025-03-07-14-05-09");
  EXPECT_EQ(trash_name("Plan", Kind::Note, at), "Plan 2025-03-07-14-05-09.md");
  EXPECT_EQ(trash_name("Work", Kind::Group, at), "Work 2025-03-07-14-05-09");

  struct Case {
    const char* key;
    bool folder;
    bool parses;
    const char* name;
    Kind kind;
  };
  // The last stamp in a key is the one cut off, so a name that itself ends in a stamp survives.
  // `folder` must agree with the suffix: a file needs ".md", a folder goes without it.
  const Case cases[] = {
      {"Plan 2025-03-07-14-05-09.md", false, true, "Plan", Kind::Note},
      {"Plan 2025-03-07-14-05-09.md", true, false, "", Kind::Note},
      {"Work 2025-03-07-14-05-09", true, true, "Work", Kind::Group},
      {"Work 2025-03-07-14-05-09", false, false, "", Kind::Note},
      {"Plan.md", false, false, "", Kind::Note},
      {"Plan 2025-3-07-14-05-09.md", false, false, "", Kind::Note},
      {"Plan2025-03-07-14-05-09.md", false, false, "", Kind::Note},
      {" 2025-03-07-14-05-09.md", false, true, "", Kind::Note},
      {"A 2024-01-01-00-00-00 2025-03-07-14-05-09.md", false, true, "A 2024-01-01-00-00-00",
       Kind::Note},
      {"Cafe\u0301 2025-03-07-14-05-09.md", false, true, "Caf\u00e9", Kind::Note},
  };
  for (const auto& c : cases) {
    auto entry = parse_trash_name(c.key, c.folder);
    ASSERT_EQ(entry.has_value(), c.parses) << c.key;
    if (!entry) continue;
    EXPECT_EQ(entry->key, c.key);
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->kind, c.kind);
    // The rows that parse share one stamp, and the time comes back in milliseconds: 1741356309
    // becomes 1741356309000.
    EXPECT_EQ(entry->deleted, std::int64_t{at} * 1000) << c.key;
  }
}

TEST(NoteNames, NameTakenTextIsThePagesErrorMessage) {
  EXPECT_EQ(name_taken(Kind::Note, "Plan"), "note \"Plan\" already exists");
  EXPECT_EQ(name_taken(Kind::Group, "Work"), "group \"Work\" already exists");
}

}  // namespace
}  // namespace quillet::notes
