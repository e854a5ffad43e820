/*
 * Drives the notes commands through `ShellOperations::call`, as a named window would, against a
 * real folder. `NotesOpsTest` points the shell's folders into the fixture's temporary base, so a
 * test can prepare files with `put`, send JSON arguments and compare the outcome with what is on
 * disk. The last test needs no folder and looks at how a ready-made JSON text is wrapped for
 * sending.
 */
#include <gtest/gtest.h>

#include "core/bridge/shell_ops.h"
#include "core/result.h"
#include "notes_fixture.h"
#include "quiet_shell_host.h"

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;
namespace fs = std::filesystem;

class NotesOpsTest : public NotesFolderTest {
 protected:
  void SetUp() override {
    // Must come first: the paths below are built from `base` and `root`, which it fills in.
    NotesFolderTest::SetUp();
    shell::Folders f;
    f.home = base.string();
    f.document = (base / "Documents").string();
    f.notes = root.string();
    f.app_config = f.app_data = f.app_local_data = f.app_cache = f.app_log =
        (base / "data").string();
    ops = std::make_unique<shell::ShellOperations>(shell::AppInfo{"Quillet", "0", "id"}, f, host,
                                                   hub);
  }
  Outcome call(const std::string& window, const std::string& name, json args) {
    return ops->call(window, name, args);
  }

  quillet::testing::QuietShellHost host;
  shell::EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  // Declared after `host` and `hub`, so it is destroyed before the two objects passed to it.
  std::unique_ptr<shell::ShellOperations> ops;
};

TEST_F(NotesOpsTest, TheQuickWindowReadsAndWritesNotesAndNothingElse) {
  struct Case {
    const char* window;
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {"quick", "notes|write", true},        {"quick", "notes|read", true},
      {"quick", "notes|rename_note", false}, {"quick", "notes|trash_note", false},
      {"quick", "notes|list_trash", false},  {"preview", "notes|read", false},
      {"main", "notes|trash_note", true},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.window, c.name, {{"id", "Plan"}, {"text", "x"}});
    // Just the refusal text counts here: an allowed command may still fail for another reason.
    EXPECT_EQ(outcome.error == std::string(c.name) + " not allowed", !c.allowed)
        << c.window << " " << c.name;
  }
}

// A null `expect` demands that the note not exist, a version string demands that very version, and
// leaving the key out replaces whatever is there.
TEST_F(NotesOpsTest, TheExpectKeyChoosesWhatAWriteMayReplace) {
  put("Plan.md", "old");
  auto created =
      call("main", "notes|write", {{"id", "Plan"}, {"text", "new"}, {"expect", nullptr}});
  EXPECT_EQ(created.error, "note \"Plan\" already exists");
  auto read = call("main", "notes|read", {{"id", "Plan"}});
  auto stale =
      call("main", "notes|write", {{"id", "Plan"}, {"text", "new"}, {"expect", "1.0:3:4"}});
  EXPECT_EQ(stale.error, kMovedOn);
  EXPECT_TRUE(call("main", "notes|write",
                   {{"id", "Plan"}, {"text", "mine"}, {"expect", read.value["version"]}})
                  .ok);
  EXPECT_TRUE(call("main", "notes|write", {{"id", "Plan"}, {"text", "any"}}).ok);
  EXPECT_EQ(text("Plan.md"), "any");
  EXPECT_EQ(call("main", "notes|write", {{"id", "Plan"}, {"text", 5}}).error,
            "invalid args `text` for command `notes|write`: expected a string, got an integer");
}

// The text is already JSON, so it must go in as an object rather than a quoted string, with
// `notes` still ahead of `groups`.
TEST(NotesEnvelope, AResultGivenAsTextIsSentExactly) {
  EXPECT_EQ(envelope_text(success_text(R"({"notes":[],"groups":[]})")),
            R"({"ok":true,"value":{"notes":[],"groups":[]}})");
}

}  // namespace
}  // namespace quillet::notes
