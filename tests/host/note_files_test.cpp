/*
 * Runs the notes library against real folders on disk: reading, writing, renaming, trashing and
 * restoring notes and groups, then replacing single data files. A read returns a version with the
 * text, and a later write can demand that this version still stands or that no file exists yet.
 * Trashed entries move to .trash with a time stamp in their name, which the listing and restoring
 * read back. The tests compare whole folder trees as well as results, so a leftover temporary file
 * or a write outside the root shows up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/notes/note_files.h"
#include "notes_fixture.h"

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;
namespace fs = std::filesystem;

constexpr std::time_t kMarch7 = 1741356309;  // 2025-03-07 14:05:09 UTC

// Adds a NotesFolder over the fixture's root with a clock the test controls, so trash stamps are
// predictable.
class FilesTest : public NotesFolderTest {
 protected:
  void SetUp() override {
    NotesFolderTest::SetUp();
    folder = std::make_unique<NotesFolder>(root.string());
    // Reads the member at each call, so a test that changes clock changes the folder's time as
    // well.
    folder->now = [this] { return clock; };
  }
  // With the default check the write creates the note or replaces whatever is there.
  Outcome write(std::string_view id, std::string_view text, WriteCheck check = {}) {
    return folder->write_note(id, text, check);
  }
  std::string version_of(std::string_view id) {
    auto read = folder->read_note(id);
    // Expected, not asserted, because gtest's ASSERT macros return without a value and this method
    // returns a string. A failed read falls through to an empty version.
    EXPECT_TRUE(read.ok && read.value.is_object()) << read.error;
    return read.value.is_object() ? read.value["version"].get<std::string>() : "";
  }

  std::unique_ptr<NotesFolder> folder;
  std::time_t clock = kMarch7;
};

TEST_F(FilesTest, WritesAWholeNoteInItsFoldersAndReadsItBack) {
  auto written = write("Work/2025/Plan", "one\n");
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_TRUE(write("Work/2025/Plan", "two\n").ok);
  EXPECT_EQ(text("Work/2025/Plan.md"), "two\n");
  EXPECT_EQ(tree(root), (std::vector<std::string>{"Work", "Work/2025",
                                                  "Work/2025/Plan.md"}));  // no temporary left
  auto read = folder->read_note("Work/2025/Plan");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value["text"], "two\n");
  // The second write changed the content, so the version given by the first no longer matches.
  EXPECT_NE(read.value["version"], written.value["version"]);
}

TEST_F(FilesTest, ReadSkipsTheTextOnlyWhileTheFileIsAtTheVersionHeld) {
  auto written = write("Plan", "one\n");
  ASSERT_TRUE(written.ok) << written.error;
  const std::string held = written.value["version"];
  // Passing the version held lets an unchanged note be answered without its text, as the exact
  // comparison below proves.
  auto same = folder->read_note("Plan", held);
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value, (json{{"version", held}, {"unchanged", true}}));
  // Another program replaces the file: the text comes whole again, with its new version.
  ASSERT_TRUE(write("Plan", "two\n").ok);
  auto moved = folder->read_note("Plan", held);
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.value["text"], "two\n");
  EXPECT_FALSE(moved.value.contains("unchanged"));
  EXPECT_NE(moved.value["version"], held);
  // A held version does not hide a missing note: the answer is null, not unchanged.
  EXPECT_EQ(folder->read_note("Gone", held).value, nullptr);
}

TEST_F(FilesTest, ReadsNullOnlyForAMissingNote) {
  // A missing root or parent folder counts as a missing note, not as a failure.
  EXPECT_EQ(folder->read_note("Plan").value, nullptr);  // no root yet
  fs::create_directories(root);
  EXPECT_EQ(folder->read_note("Work/Plan").value, nullptr);
  // Makes Dir.md a folder, so the path of note Dir exists but is not a file.
  put("Dir.md/x.md", "x");
  put("Bad.md", "bad \xff bytes");
  // The link is refused and not followed, so the text outside the root cannot be read through it.
  // Error 40 is what Linux gives when a link is met where none may be followed.
  fs::create_symlink(outside / "secret.md", root / "Link.md");
  std::ofstream(outside / "secret.md") << "secret";
  struct Case {
    const char* id;
    const char* error;
  };
  const Case cases[] = {
      {"Dir", "not a note file"},
      {"Bad", "stream did not contain valid UTF-8"},
      {"Link", "Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    auto read = folder->read_note(c.id);
    EXPECT_FALSE(read.ok) << c.id;
    EXPECT_EQ(read.error, c.error) << c.id;
  }
}

TEST_F(FilesTest, RefusesIdsThatLeaveTheLibraryBeforeTouchingAnything) {
  fs::create_directories(root);
  // A link inside the root that leads out of it: the id Escape/secret looks harmless as text and
  // can be refused only by looking at the disk.
  fs::create_symlink(outside, root / "Escape");
  // Covers parent steps, folders starting with a dot, an empty part, an absolute path, an empty id
  // and the link.
  for (const char* id : {"../outside/x", "Work/../../x", ".trash/x", "Work/.git/config", "a//b",
                         "/abs", "", "Escape/secret"}) {
    EXPECT_FALSE(write(id, "x").ok) << id;
    EXPECT_FALSE(folder->read_note(id).ok) << id;
    EXPECT_FALSE(folder->trash_note(id).ok) << id;
    EXPECT_FALSE(folder->rename_note("Plan", id).ok) << id;
  }
  EXPECT_EQ(tree(outside), std::vector<std::string>{});
  // Work is absent too, so the refusal came before any parent folder was made.
  EXPECT_EQ(tree(root), std::vector<std::string>{"Escape"});
}

TEST_F(FilesTest, AWriteThatExpectsWhatWasReadRefusesANoteThatMovedOn) {
  put("Plan.md", "seen\n");
  const std::string seen = version_of("Plan");
  put("Plan.md", "changed by another program, same size\n");
  // Seen makes the write depend on the version read earlier. The file has changed since, so the
  // write is refused and the other program's text stays.
  auto stale = write("Plan", "mine\n", {WriteCheck::Mode::Seen, seen});
  EXPECT_FALSE(stale.ok);
  EXPECT_EQ(stale.error, kMovedOn);
  EXPECT_EQ(text("Plan.md"), "changed by another program, same size\n");
  EXPECT_EQ(tree(root), std::vector<std::string>{"Plan.md"});

  auto fresh = write("Plan", "mine\n", {WriteCheck::Mode::Seen, version_of("Plan")});
  ASSERT_TRUE(fresh.ok) << fresh.error;
  EXPECT_EQ(text("Plan.md"), "mine\n");
  // The version returned by a write is the one a read gives, so a caller can save again without
  // reading in between.
  EXPECT_EQ(fresh.value["version"], version_of("Plan"));

  fs::remove(root / "Plan.md");
  // A note deleted meanwhile counts as moved on, so a write that expects it does not bring it
  // back.
  EXPECT_EQ(write("Plan", "gone", {WriteCheck::Mode::Seen, fresh.value["version"]}).error,
            kMovedOn);
}

TEST_F(FilesTest, CreatingNeverReplacesAFileThatAppearedMeanwhile) {
  put("Work/Plan.md", "someone else's");
  put("Work/Cafe\u0301.md", "nfd");
  // The second id spells é as one character while the file on disk uses e with a combining accent.
  // Both are the same name, so creating it must fail although the bytes differ.
  for (const char* id : {"Work/Plan", "Work/Caf\u00e9"}) {
    auto created = write(id, "new", {WriteCheck::Mode::New, ""});
    EXPECT_FALSE(created.ok) << id;
    EXPECT_EQ(created.error, name_taken(Kind::Note, fs::path(id).filename().string())) << id;
  }
  // Another letter case is another file here: creating it replaces nothing.
  EXPECT_TRUE(write("Work/plan", "new", {WriteCheck::Mode::New, ""}).ok);
  EXPECT_EQ(tree(root / "Work"), (std::vector<std::string>{"Cafe\u0301.md", "Plan.md", "plan.md"}));
  EXPECT_EQ(text("Work/Plan.md"), "someone else's");
  EXPECT_EQ(text("Work/Cafe\u0301.md"), "nfd");
}

TEST_F(FilesTest, ANoteNamedInAnotherNormalFormIsFoundByItsNfcId) {
  put("Cafe\u0301s/Re\u0301sume\u0301.md", "old");
  // The id uses composed letters for the folder and the file, both stored decomposed on disk. Each
  // part of the path has to be matched, not just the last one.
  const std::string id = "Caf\u00e9s/R\u00e9sum\u00e9";
  EXPECT_EQ(folder->read_note(id).value["text"], "old");
  ASSERT_TRUE(write(id, "new").ok);
  // The save went to the existing file under its own spelling; a plain path lookup would have
  // added a second folder and note beside it.
  EXPECT_EQ(tree(root),
            (std::vector<std::string>{"Cafe\u0301s", "Cafe\u0301s/Re\u0301sume\u0301.md"}));
  EXPECT_EQ(text("Cafe\u0301s/Re\u0301sume\u0301.md"), "new");
  ASSERT_TRUE(folder->rename_note(id, "Other").ok);
  EXPECT_EQ(text("Other.md"), "new");
}

TEST_F(FilesTest, KeepsTheNotesPermissionsAndSavesNamesTooLongForTheTemporarySuffix) {
  put("Private.md", "x");
  // Narrows the mode to 0600 because a save that made its new file with the default mode would
  // open a private note to others.
  fs::permissions(root / "Private.md", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write("Private", "y").ok);
  EXPECT_EQ(fs::status(root / "Private.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // 252 letters and .md make 255 bytes, the usual limit for a file name on Linux. A temporary name
  // formed by adding a suffix to it would be too long.
  const std::string longest(255 - 3, 'n');
  auto saved = write(longest, "long");
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(text(longest + ".md"), "long");
  EXPECT_EQ(tree(root).size(), 2u);
}

TEST_F(FilesTest, RenamesNeverReplaceAndAllowAChangeOfLetterCase) {
  put("Plan.md", "plan");
  put("Work/PLAN.md", "work plan");
  put("Work/Ideas.md", "ideas");
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // "" when the rename goes through
  };
  // The rows run in order on the same files, and the last one starts from the name the row before
  // it made. A target that differs from another note in letter case alone is taken, so plan
  // clashes with PLAN.md, but a note may change the case of its own name. Missing target folders
  // are created.
  const Case cases[] = {
      {"Plan", "Work/plan", "note \"plan\" already exists"},
      {"Work/Ideas", "Work/Plan", "note \"Plan\" already exists"},
      {"Missing", "Other", "No such file or directory (os error 2)"},
      {"Plan", "plan", ""},
      {"plan", "Later/Deep/plan", ""},
  };
  for (const auto& c : cases) {
    auto renamed = folder->rename_note(c.from, c.to);
    EXPECT_EQ(renamed.ok ? "" : renamed.error.message, c.error) << c.from << " -> " << c.to;
  }
  // The texts show which file ended up where: the refused renames left both notes in Work as they
  // were.
  EXPECT_EQ(text("Later/Deep/plan.md"), "plan");
  EXPECT_EQ(text("Work/PLAN.md"), "work plan");
  EXPECT_EQ(text("Work/Ideas.md"), "ideas");
}

TEST_F(FilesTest, GroupsAreCreatedOnceRenamedWithTheirContentAndNeverIntoThemselves) {
  ASSERT_TRUE(folder->create_group("Work/2025").ok);
  put("Work/2025/Plan.md", "p");
  // Letter case does not make a new group: work is refused while Work exists. The error names the
  // last part of the id as it was asked for.
  EXPECT_EQ(folder->create_group("work").error, "group \"work\" already exists");
  EXPECT_EQ(folder->create_group("Work/2025").error, "group \"2025\" already exists");
  fs::create_directories(root / "Home");
  EXPECT_EQ(folder->rename_group("Work", "home").error, "group \"home\" already exists");
  // The target lies below the group being moved, so the move would have to put the folder inside
  // itself.
  EXPECT_EQ(folder->rename_group("Work", "Work/2025/Inner").error,
            "a group cannot be moved into itself");
  // The parent Plan does not exist yet and is created by the move, which carries the content
  // along.
  EXPECT_EQ(folder->rename_group("Work", "Plan/Work").ok, true);
  EXPECT_EQ(text("Plan/Work/2025/Plan.md"), "p");
  // The existing folder found under the new name is the group itself, so a change of letter case
  // goes through.
  EXPECT_TRUE(folder->rename_group("Plan", "plan").ok);
  EXPECT_EQ(text("plan/Work/2025/Plan.md"), "p");
}

TEST_F(FilesTest, EntriesTrashedInTheSameSecondKeepDistinctNames) {
  // The clock stands still, so each pass asks for the same stamp. A taken name moves the stamp on
  // by a second: the passes end in 09, 10 and 11. Notes and groups do not block each other,
  // because a note's entry also ends in .md.
  for (int i = 0; i < 3; ++i) {
    put("Plan.md", "plan " + std::to_string(i));
    ASSERT_TRUE(folder->trash_note("Plan").ok);
    fs::create_directories(root / "Work" / std::to_string(i));
    ASSERT_TRUE(folder->trash_group("Work").ok);
  }
  EXPECT_EQ(tree(root / ".trash").size(), 3u + 3u + 3u);  // three groups with one sub-folder each
  EXPECT_EQ(text(".trash/Plan 2025-03-07-14-05-09.md"), "plan 0");
  EXPECT_EQ(text(".trash/Plan 2025-03-07-14-05-11.md"), "plan 2");
  EXPECT_TRUE(fs::is_directory(root / ".trash/Work 2025-03-07-14-05-10/1"));

  auto listed = folder->list_trash();
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 6u);
  // The list is newest first and deleted is in milliseconds, taken from the stamp in the name. The
  // third pass therefore shows two seconds more than the clock gave.
  EXPECT_EQ(listed.value[0]["deleted"], (kMarch7 + 2) * 1000);
  EXPECT_EQ(listed.value[5]["deleted"], kMarch7 * 1000);
  for (auto& entry : listed.value)
    EXPECT_TRUE(entry["name"] == "Plan" || entry["name"] == "Work") << entry;
}

TEST_F(FilesTest, TrashListingSkipsWhatIsNotAnEntry) {
  // No trash folder yet reads as an empty list, not as an error.
  EXPECT_EQ(folder->list_trash().value, json::array());
  put(".trash/No stamp.md", "x");
  put(".trash/Folder-like 2025-03-07-14-05-09", "a file without .md");
  // A note entry must be a file with .md and a group entry a folder without it. This folder has
  // the suffix and the file above lacks it, so neither is listed.
  fs::create_directories(root / ".trash/Group 2025-03-07-14-05-09.md");
  put(".trash/Cafe\u0301 2025-03-07-14-05-09.md", "x");
  auto listed = folder->list_trash();
  ASSERT_TRUE(listed.ok);
  // The key keeps the spelling on disk, since restore needs it to find the entry, while the name
  // is composed and has lost the stamp and the suffix.
  EXPECT_EQ(listed.value,
            json::parse(R"([{"key":"Cafe\u0301 2025-03-07-14-05-09.md","name":"Caf\u00e9",
                                          "kind":"note","deleted":1741356309000}])"));
}

TEST_F(FilesTest, RestoresToTheTopLevelUnderAFreeNameOnly) {
  put("Work/Plan.md", "old plan");
  ASSERT_TRUE(folder->trash_note("Work/Plan").ok);
  put("plan.md", "a new plan at the top");
  const std::string key = "Plan 2025-03-07-14-05-09.md";
  // plan.md blocks Plan here, as with renames, although a new note may be written beside one that
  // differs in letter case.
  EXPECT_EQ(folder->restore(key, "Plan").error, "note \"Plan\" already exists");
  // A key must be the plain name of an entry with a stamp; paths, parent steps and an empty key
  // are refused.
  for (const char* bad : {"../Plan.md", "x/y", "..", "", "No stamp.md"}) {
    EXPECT_FALSE(folder->restore(bad, "Elsewhere").ok) << bad;
  }
  EXPECT_EQ(folder->restore(key, "../Up").error, NotesFolder::kInvalidId);
  // The new name may not contain a folder, even a valid one, because restoring goes to the top
  // level.
  EXPECT_EQ(folder->restore(key, "Work/Plan").error, NotesFolder::kInvalidId);
  // The refused attempts left the entry in the trash, so the same key still works under a free
  // name.
  ASSERT_TRUE(folder->restore(key, "Plan 2").ok);
  EXPECT_EQ(text("Plan 2.md"), "old plan");
  EXPECT_EQ(text("plan.md"), "a new plan at the top");
}

// Names that would show as something other than they are: control characters (C0, DEL, C1) and
// text direction overrides are refused wherever a new name is made, with a text that says so.
TEST_F(FilesTest, NewNamesWithHiddenCharactersAreRefused) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"ctl\x01\x1b[31m\nname", true},
      {"tab\there", true},
      {"del\x7f", true},
      {"c1 \xc2\x85 next line", true},
      {"c1 \xc2\x9b csi", true},
      {"evil\u202Egpj.exe", true},
      {"embed \u202A x", true},
      {"isolate \u2066 x", true},
      {"pdi \u2069", true},
      {"Plan 2025", false},
      {"Заметка ё", false},
      {"arabic \u0645\u0631\u062D\u0628\u0627", false},
      {"mark \u200F rlm", false},  // a direction mark, not an override
      {"emoji \xF0\x9F\x93\x9D", false},
  };
  put("Plain.md", "x");
  put("Tidy/Inner.md", "y");
  for (const auto& c : cases) {
    // Kept as a string because the operations below add a prefix, which also keeps the bad
    // character away from the start of the name.
    const std::string name = c.name;
    const char* why = c.refused ? kHiddenCharacters : nullptr;
    // Holds every operation to the same outcome for a name: the exact error text when it is
    // refused, success otherwise.
    auto check = [&](const Outcome& out, const char* what) {
      if (why) {
        EXPECT_EQ(out.error, why) << what << ": " << name;
      } else {
        EXPECT_TRUE(out.ok) << what << ": " << name << ": " << out.error;
      }
    };
    // New makes this a creation, so the name has to pass the check for new names.
    check(write(name, "text", {WriteCheck::Mode::New, {}}), "new note");
    check(folder->create_group("G " + name), "group");
    check(folder->rename_note("Plain", "R " + name), "rename");
    if (!c.refused) {
      // Moves the note back so that the next row again finds Plain.md. After a refusal it never
      // left.
      ASSERT_TRUE(folder->rename_note("R " + name, "Plain").ok);
    }
    // A note made there this way would need its folder too.
    check(write("Deep " + name + "/Note", "text"), "note in a new group");
    check(folder->rename_group("Tidy", "Tidy " + name), "rename group");
    if (!c.refused) {
      ASSERT_TRUE(folder->rename_group("Tidy " + name, "Tidy").ok);
    }
  }
  // Nothing of the refused names reached the disk.
  for (const auto& entry : tree(root)) {
    // Looks at the names really on disk, which would also catch a folder made before its note was
    // refused.
    EXPECT_FALSE(has_hidden_characters(entry)) << entry;
  }
}

// A note another program made with such a name stays usable: read, saved, trashed, restored.
TEST_F(FilesTest, ANoteThatAlreadyHasSuchANameStaysUsable) {
  // Put on disk directly, as the library itself would refuse to create a note with this name.
  const std::string odd = "odd\u202Ename";
  put(odd + ".md", "one");
  // The file exists, so this is a save and not a new name, and the check for hidden characters
  // does not stop it.
  ASSERT_TRUE(write(odd, "two").ok);
  EXPECT_EQ(text(odd + ".md"), "two");
  ASSERT_TRUE(folder->trash_note(odd).ok);
  auto listed = folder->list_trash();
  ASSERT_EQ(listed.value.size(), 1u);
  // One more override makes this a new name, so it is refused. The next line restores the name the
  // note had and succeeds.
  EXPECT_EQ(folder->restore(listed.value[0]["key"].get<std::string>(), odd + "\u202E").error,
            kHiddenCharacters);
  EXPECT_TRUE(folder->restore(listed.value[0]["key"].get<std::string>(), odd).ok);
  EXPECT_EQ(text(odd + ".md"), "two");
}

TEST_F(FilesTest, ASymlinkedTrashGivesAClearError) {
  put("Plan.md", "plan");
  fs::create_directories(outside / "elsewhere");
  // The target is a real, writable folder, so following the link would have worked and moved notes
  // out of the library.
  fs::create_directory_symlink(outside / "elsewhere", root / ".trash");
  const std::string expected =
      "the trash folder .trash is a symbolic link; the trash works only with a real folder there";
  EXPECT_EQ(folder->trash_note("Plan").error, expected);
  EXPECT_EQ(folder->list_trash().error, expected);
  EXPECT_EQ(folder->restore("Plan 2025-03-07-14-05-09.md", "Plan").error, expected);
  // The refusal comes before the note is moved, so it is still in place and the folder behind the
  // link is empty.
  EXPECT_EQ(text("Plan.md"), "plan");
  EXPECT_TRUE(fs::is_empty(outside / "elsewhere"));
  // A file in its place is named as well.
  fs::remove(root / ".trash");
  put(".trash", "not a folder");
  EXPECT_EQ(
      folder->trash_note("Plan").error,
      "the trash folder .trash is not a folder; the trash works only with a real folder there");
}

}  // namespace
}  // namespace quillet::notes

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;
namespace fs = std::filesystem;

// Uses the fixture's folders alone, since replace_file takes a path and needs no NotesFolder.
class ReplaceFileTest : public NotesFolderTest {};

// The page's own data files: replaced whole, never truncated in place, keeping their mode, with
// nothing left behind, and refusing what is not a regular file.
TEST_F(ReplaceFileTest, ReplacesAFileWholeAndLeavesNothingBeside) {
  const fs::path data = root / ".quillet";
  fs::create_directories(data);
  const std::string ids = (data / "ids.json").string();
  // The length 4 is given because the text starts with a zero byte, at which a plain C string
  // would end. The content must be kept as bytes, not as text.
  ASSERT_TRUE(replace_file(ids, std::string("\0\x01{}", 4)).ok);
  EXPECT_EQ(text(".quillet/ids.json"), std::string("\0\x01{}", 4));
  // Set after the first write, so the mode checked below can only have been carried over from the
  // file being replaced.
  ASSERT_EQ(chmod(ids.c_str(), 0600), 0);
  // A reader holding the old file keeps reading the old bytes whole.
  std::ifstream held(ids, std::ios::binary);
  const Outcome again = replace_file(ids, "new");
  ASSERT_TRUE(again.ok) << again.error;
  // The stream was opened before the replacement and still reads the old content, which shows that
  // a new file took the name and the old one was not overwritten.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), std::string("\0\x01{}", 4));
  EXPECT_EQ(text(".quillet/ids.json"), "new");
  struct stat info {};
  ASSERT_EQ(stat(ids.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // One entry means that no temporary file was left beside ids.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);

  fs::create_symlink(outside / "target", data / "link.json");
  // The link points to nothing yet. Following it would create the target outside the folder, so
  // the next line checks that it is still absent.
  EXPECT_EQ(replace_file((data / "link.json").string(), "x").error.message, "not a regular file");
  EXPECT_FALSE(fs::exists(outside / "target"));
  fs::create_directories(data / "docs");
  EXPECT_FALSE(replace_file((data / "docs").string(), "x").ok);
  // Unlike writing a note, this does not create a missing parent folder.
  const Outcome missing = replace_file((root / "gone/ids.json").string(), "x");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.message.find("No such file or directory"), std::string::npos);
  // The three are ids.json, link.json and docs, so the failed calls left nothing behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace quillet::notes
