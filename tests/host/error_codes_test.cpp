/*
 * Pins the error codes and JSON shapes in which failures reach the page. Two tests call the
 * mapping and envelope helpers directly; the fixture then builds a ShellOperations over its notes
 * folder and sends calls through it, so a code is seen only after the whole way from operation to
 * envelope text. Failures of note operations come out as objects, while generic file calls and
 * refusals by name or window come out as plain strings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/bridge/shell_ops.h"
#include "core/notes/note_files.h"
#include "core/os_error.h"
#include "core/result.h"
#include "notes_fixture.h"
#include "quiet_shell_host.h"

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;

TEST(ErrorCodes, SystemErrorsMapToTheCodesThePageMatches) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "not_found"},      {EACCES, "permission_denied"}, {EPERM, "permission_denied"},
      {EEXIST, "already_exists"}, {ENOTEMPTY, "already_exists"}, {ENOTDIR, "invalid_path"},
      {EISDIR, "invalid_path"},   {ELOOP, "invalid_path"},       {ENAMETOOLONG, "name_too_long"},
      {ENOSPC, "no_space"},       {EDQUOT, "no_space"},          {EROFS, "read_only"},
      {EIO, "io_error"},          {EMFILE, "io_error"},
  };
  for (const auto& [number, code] : cases) {
    // The number is passed in, so errno plays no part; the message has to equal what os_error
    // gives for the same number.
    const Error e = os_failure(number);
    EXPECT_EQ(e.code, code) << number;
    EXPECT_EQ(e.message, os_error(number));
  }
}

TEST(ErrorCodes, CodedFailuresTravelAsObjectsAndBareOnesAsText) {
  EXPECT_EQ(envelope_text(failure("Command x not found")),
            R"({"error":"Command x not found","ok":false})");
  // The extra fields lie flat beside code and message, and the keys come out sorted, which puts
  // kind between the two.
  EXPECT_EQ(
      envelope_text(failure(coded_error("name_taken", "note \"a\" already exists",
                                        {{"kind", "note"}, {"name", "a"}}))),
      R"({"error":{"code":"name_taken","kind":"note","message":"note \"a\" already exists","name":"a"},"ok":false})");
  // Fields never overwrite the code or the message.
  EXPECT_EQ(coded_error("not_found", "gone", {{"code", "x"}, {"message", "y"}}).to_json(),
            (json{{"code", "not_found"}, {"message", "gone"}}));
  // success_text gets JSON that is already written out and must embed it as it stands: b stays
  // before a, where parsing and dumping it again would sort them.
  EXPECT_EQ(envelope_text(success_text(R"({"b":1,"a":2})")),
            R"({"ok":true,"value":{"b":1,"a":2}})");
}

// Every failure of the note operations, as the page receives it: the code it matches and the
// fields it reads.
class NoteErrorCodesTest : public NotesFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the folders below are built from base and root, which this
    // class does not set itself.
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
  // Calls the operation as the main window and parses the envelope text again, so tests see what
  // the page would. Use it only for calls that must fail, as it reads the error key without asking
  // whether it is there.
  json error_of(const std::string& name, const json& args) {
    const json answer = json::parse(envelope_text(ops->call("main", name, args)));
    EXPECT_EQ(answer["ok"], false) << name << " " << args;
    return answer["error"];
  }

  // host and hub are declared before ops, which is built with them, so that ops is destroyed
  // first.
  quillet::testing::QuietShellHost host;
  shell::EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  std::unique_ptr<shell::ShellOperations> ops;
};

TEST_F(NoteErrorCodesTest, EachFailureAnswersItsCode) {
  // These entries set up the clashes below: Plan is a taken name in any letter case, Work is a
  // group because a note lies in it, and Folder.md is a folder where a note would be expected.
  put("Plan.md", "plan");
  put("plan2.md", "other");
  put("Work/Old.md", "old");
  put("Folder.md/keep", "a folder with a note's name");
  put(".trash/kept", "x");
  struct Case {
    const char* name;
    json args;
    const char* code;
    json fields;  // besides code and message
  };
  // The first two rows differ only in expect: a stamp that does not match answers changed_on_disk,
  // while null on an existing note answers name_taken.
  const Case cases[] = {
      {"notes|write",
       {{"id", "Plan"}, {"text", "x"}, {"expect", "0.0:0:0"}},
       "changed_on_disk",
       json::object()},
      {"notes|write",
       {{"id", "Plan"}, {"text", "x"}, {"expect", nullptr}},
       "name_taken",
       {{"kind", "note"}, {"name", "Plan"}}},
      {"notes|rename_note",
       {{"from", "plan2"}, {"to", "PLAN"}},
       "name_taken",
       {{"kind", "note"}, {"name", "PLAN"}}},
      {"notes|create_group",
       {{"path", "work"}},
       "name_taken",
       {{"kind", "group"}, {"name", "work"}}},
      {"notes|rename_group",
       {{"from", "Work"}, {"to", "Work/Inner"}},
       "invalid_path",
       json::object()},
      {"notes|read", {{"id", "../Escape"}}, "invalid_path", json::object()},
      {"notes|create_group", {{"path", ""}}, "invalid_path", json::object()},
      {"notes|trash_note", {{"id", "Missing"}}, "not_found", json::object()},
      {"notes|rename_note", {{"from", "Missing"}, {"to", "Other"}}, "not_found", json::object()},
      {"notes|restore", {{"key", "kept"}, {"name", "Kept"}}, "not_found", json::object()},
      {"notes|read", {{"id", "Folder"}}, "not_a_note", json::object()},
      {"notes|write", {{"id", "Bad"}, {"text", "\xff"}}, "not_utf8", json::object()},
      {"notes|write", {{"id", "Plan"}}, "invalid_arguments", json::object()},
  };
  for (const auto& c : cases) {
    json error = error_of(c.name, c.args);
    // This must stop the test, because indexing a bare string by key, as the next lines do,
    // throws.
    ASSERT_TRUE(error.is_object()) << c.name << " " << c.args << " answered " << error;
    EXPECT_EQ(error["code"], c.code) << c.name << " " << c.args << ": " << error;
    EXPECT_TRUE(error["message"].is_string() && !error["message"].get<std::string>().empty());
    for (const auto& [key, value] : c.fields.items()) EXPECT_EQ(error[key], value) << c.name;
  }
}

TEST_F(NoteErrorCodesTest, AFolderItCannotReadIsPermissionDenied) {
  // Permission bits do not hold root back, so mode 0 would not bring about the failure.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  put("Locked/Plan.md", "x");
  chmod((root / "Locked").c_str(), 0);
  json error = error_of("notes|read", {{"id", "Locked/Plan"}});
  // The mode is put back before anything is checked, as its owner cannot empty a folder of mode 0.
  chmod((root / "Locked").c_str(), 0755);
  EXPECT_EQ(error["code"], "permission_denied") << error;
}

TEST_F(NoteErrorCodesTest, GenericFileCallsAndAppLevelRefusalsStayBareTexts) {
  EXPECT_TRUE(error_of("fs|read_text_file", {{"path", (root / "none.md").string()}}).is_string());
  EXPECT_TRUE(error_of("nope|x", json::object()).is_string());
  // A note operation's own failures are objects, so the bare text shows that the preview window
  // itself was refused.
  const json answer = json::parse(envelope_text(ops->call("preview", "notes|read", {{"id", "a"}})));
  EXPECT_EQ(answer["error"], "notes|read not allowed");
}

}  // namespace
}  // namespace quillet::notes
