/*
 * Runs `scan_notes_folder` on real directory trees and checks the JSON text it answers: notes with
 * an id and a modification time in milliseconds, and groups as paths. `ScanTest::scan` parses a
 * successful answer, while tests of exact text, escaping or failure call the function directly.
 * `ids` and `groups` sort their results, so tests about order read the JSON arrays themselves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/notes/notes_scan.h"
#include "notes_fixture.h"

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;
namespace fs = std::filesystem;
using json = nlohmann::json;

class ScanTest : public NotesFolderTest {
 protected:
  json scan() {
    auto answer = scan_notes_folder(root.string());
    EXPECT_TRUE(answer.ok) << answer.error;
    return json::parse(answer.value);
  }
  static std::vector<std::string> ids(const json& result) {
    std::vector<std::string> out;
    for (auto& n : result["notes"]) out.push_back(n["id"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> groups(const json& result) {
    std::vector<std::string> out = result["groups"];
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ScanTest, CreatesTheRootAndAnswersTheExactShape) {
  // Nothing has created `root` yet, so the scan itself has to.
  auto empty = scan_notes_folder(root.string());
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, "{\"notes\":[],\"groups\":[]}");
  EXPECT_TRUE(fs::is_directory(root));

  put("Work/Plan.md", "x");
  // UTIME_OMIT leaves the access time alone. The modification time of 1741356309 s and 123456789
  // ns is reported as 1741356309123 ms, the remaining nanoseconds dropped.
  const timespec times[2] = {{0, UTIME_OMIT}, {1741356309, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "Work/Plan.md").c_str(), times, 0), 0);
  auto answer = scan_notes_folder(root.string());
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(
      answer.value,
      "{\"notes\":[{\"id\":\"Work/Plan\",\"modified\":1741356309123}],\"groups\":[\"Work\"]}");
}

TEST_F(ScanTest, ListsOnlyLowerCaseMdFilesAndVisibleFolders) {
  // `Ideas.md/inside.md` makes a folder with a note-like name: it is a group, and its ".md" stays
  // in the id because just the file's own ending is cut.
  for (const char* file :
       {"Plan.md", "Work/Deep.md", "Plan.MD", "Plan.md.tmp", ".Plan.md", ".Plan.md.0123abcd.tmp",
        ".trash/Old 2025-03-07-14-05-09.md", ".files/a.png", ".quillet/ids.json", ".git/x.md",
        "Work/.hidden/y.md", "notes.txt", "Ideas.md/inside.md"}) {
    put(file, "x");
  }
  fs::create_directories(root / "Empty");
  // Both links have acceptable names, so they are left out for being links; a followed `Outside`
  // would show up as a group holding `secret`.
  fs::create_symlink(root / "Plan.md", root / "Link.md");
  fs::create_symlink(outside, root / "Outside");
  std::ofstream(outside / "secret.md") << "s";
  // Named like a note but not a regular file, so it must not be listed.
  ASSERT_EQ(mkfifo((root / "Pipe.md").c_str(), 0600), 0);

  auto result = scan();
  EXPECT_EQ(ids(result), (std::vector<std::string>{"Ideas.md/inside", "Plan", "Work/Deep"}));
  EXPECT_EQ(groups(result), (std::vector<std::string>{"Empty", "Ideas.md", "Work"}));
}

TEST_F(ScanTest, AGroupPrecedesItsContentAndNestingStopsAtTheEighthLevel) {
  std::string path;
  // Level 3 gives `1/2/3/note3.md`. Ten folders get a note each, but levels 9 and 10 drop out
  // together with their notes, leaving eight of both.
  for (int level = 1; level <= 10; ++level) {
    path += (level > 1 ? "/" : "") + std::to_string(level);
    put(path + "/note" + std::to_string(level) + ".md", "x");
  }
  auto result = scan();
  std::vector<std::string> gs = result["groups"];
  ASSERT_EQ(gs.size(), 8u);
  EXPECT_EQ(gs.back(), "1/2/3/4/5/6/7/8");
  // Each group must start with the one before it plus a slash, so a parent precedes its child
  // along this single chain.
  for (std::size_t i = 1; i < gs.size(); ++i)
    EXPECT_EQ(gs[i].rfind(gs[i - 1] + "/", 0), 0u) << gs[i];
  auto notes = ids(result);
  EXPECT_EQ(notes.size(), 8u);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "1/2/3/4/5/6/7/8/note8"), notes.end());
}

TEST_F(ScanTest, ALargeLibraryIsListedWholeInWalkOrderWithEveryTime) {
  // More folders than the scan keeps open at once, and a folder with many notes.
  for (int g = 0; g < 300; ++g) put("G" + std::to_string(g) + "/n.md", "x");
  for (int n = 0; n < 1000; ++n) put("Big/" + std::to_string(n) + ".md", "x");
  const timespec times[2] = {{0, UTIME_OMIT}, {1741356309, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "G299/n.md").c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "Big/999.md").c_str(), times, 0), 0);

  auto result = scan();
  ASSERT_EQ(result["notes"].size(), 1300u);
  ASSERT_EQ(result["groups"].size(), 301u);
  // Notes come in the order of their groups, as the walk found them.
  std::vector<std::string> group_order = result["groups"];
  // This cursor moves forward only. A note whose group lies behind it runs the cursor to the end,
  // which the assertion below reports.
  std::size_t group = 0;
  for (auto& note : result["notes"]) {
    const std::string id = note["id"];
    const std::string parent = id.substr(0, id.find('/'));
    while (group < group_order.size() && group_order[group] != parent) ++group;
    ASSERT_LT(group, group_order.size()) << id << " out of walk order";
    // Two notes carry the chosen time and the rest the time they were written, so a time attached
    // to the wrong note shows up.
    const bool stamped = id == "G299/n" || id == "Big/999";
    EXPECT_EQ(note["modified"] == 1741356309000u, stamped) << id;
    EXPECT_GT(note["modified"].get<std::uint64_t>(), 0u) << id;
  }
}

TEST_F(ScanTest, NamesComeInNfcOnceAndNonUtf8NamesAreSkipped) {
  put("Cafe\u0301.md", "nfd only");
  // Two spellings of one name must give one id. The folder with undecodable bytes further down
  // also hides the note inside it.
  put("Re\u0301sume\u0301.md", "nfd");
  put("R\u00e9sum\u00e9.md", "nfc twin");
  put("bad\xff.md", "x");
  put("bad\xfe/inside.md", "x");
  auto result = scan();
  EXPECT_EQ(ids(result), (std::vector<std::string>{"Caf\u00e9", "R\u00e9sum\u00e9"}));
}

TEST_F(ScanTest, EscapesNamesAsJsonRequires) {
  put("Quote \" back \\ tab\t.md", "x");
  auto answer = scan_notes_folder(root.string());
  ASSERT_TRUE(answer.ok);
  EXPECT_NE(answer.value.find("\"Quote \\\" back \\\\ tab\\t\""), std::string::npos)
      << answer.value;
  EXPECT_EQ(json::parse(answer.value)["notes"][0]["id"], "Quote \" back \\ tab\t");
}

TEST_F(ScanTest, FailuresAreEnglishIoTextsWithoutPaths) {
  put("Blocker", "a file where the root's parent should be");
  // `Blocker` is a regular file, so nothing can be created beneath it and the system's error 20
  // comes back.
  auto answer = scan_notes_folder((root / "Blocker/Quillet").string());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Not a directory (os error 20)");
  EXPECT_EQ(scan_notes_folder("").error, "unknown path");
}

TEST_F(ScanTest, AnUnreadableFolderAnywhereFailsTheWholeScan) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  put("Work/Inner/Plan.md", "x");
  fs::permissions(root / "Work/Inner", fs::perms::none);
  auto answer = scan_notes_folder(root.string());
  // Restored before the checks so that `TearDown` can delete the folder.
  fs::permissions(root / "Work/Inner", fs::perms::owner_all);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quillet::notes
