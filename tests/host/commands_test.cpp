/*
 * Runs commands from the table against bodies that only record what they were given, then checks
 * which body ran, with which decoded arguments, or which error text came back. The helper call()
 * looks the name up, parses the argument text and passes both, with a window label, to the entry's
 * run function. A `ran` that is still empty afterwards shows that the command was refused before
 * it reached a recording body. The recorder keeps only the latest call, so a test that makes a
 * second call on it has to copy the first result before that.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/bridge/commands.h"

namespace quillet {
namespace {

// Records which body ran, with what, and answers success.
class RecordingBodies : public CommandBodies {
 public:
  std::string ran;
  json seen;
  Outcome set_on_top(const Call&, bool on) override { return record("set_on_top", on); }
  // An absent value is recorded as JSON null, so a missing argument and an explicit null look the
  // same in `seen`.
  Outcome store_set(const Call&, const std::string& key, const std::optional<std::string>& value,
                    bool secret) override {
    return record(
        "store_set",
        {{"key", key}, {"value", value ? json(*value) : json(nullptr)}, {"secret", secret}});
  }
  Outcome scan_notes(const Call&) override { return record("scan_notes", nullptr); }
  Outcome show_preview(const Call&, const json& payload) override {
    return record("show_preview", payload);
  }
  Outcome uninstall_app(const Call&, bool keep) override { return record("uninstall_app", keep); }
  Outcome cloud_stt(const Call&, const CloudSttArgs& a) override {
    return record("cloud_stt", a.max_seconds);
  }
  Outcome set_menu_labels(const Call&, const desktop::MenuLabels& labels) override {
    return record("set_menu_labels", labels.open);
  }
  // Bypasses record() because one set_menu_labels command can reach both label bodies, and `ran`
  // and `seen` have room for one call. Through record(), one of the two would overwrite the other.
  Outcome set_file_chooser_labels(const Call&, const desktop::FileChooserLabels& labels) override {
    chooser = labels;
    return success();
  }
  // Unset means the chooser body did not run, which differs from labels that arrived with empty
  // texts.
  std::optional<desktop::FileChooserLabels> chooser;

 private:
  Outcome record(const char* name, json value) {
    ran = name;
    seen = std::move(value);
    return success();
  }
};

// An unknown name is answered before the arguments are parsed. For a known name `args` must be
// well-formed JSON, since a parse error is not caught here.
Outcome call(CommandBodies& bodies, const std::string& name, const char* args,
             const std::string& window) {
  const CommandSpec* spec = find_command(name);
  if (!spec) return failure(command_not_found(name));
  return spec->run(Call{name, json::parse(args), window}, bodies);
}

TEST(CommandTable, HoldsTheNineteenCommandsWithFourTasksAndThreeInOrder) {
  // Sets collapse repeats, so the 19 below counts distinct names. With four tasks and three in
  // order, twelve names land in neither of the other two sets.
  std::set<std::string_view> names, tasks, in_order;
  for (const auto& spec : command_table()) {
    names.insert(spec.name);
    if (spec.runs == Runs::Task) tasks.insert(spec.name);
    if (spec.runs == Runs::InOrder) in_order.insert(spec.name);
  }
  EXPECT_EQ(names.size(), 19u);
  EXPECT_EQ(tasks,
            (std::set<std::string_view>{"voice_start", "voice_stop", "voice_cancel", "cloud_stt"}));
  // Stored values, secret ones through the keyring, are read and written off the main thread,
  // and so is the notes folder read whole by the scan.
  EXPECT_EQ(in_order, (std::set<std::string_view>{"store_get", "store_set", "scan_notes"}));
}

TEST(ShowPreviewArgs, PayloadIsAnyJsonValuePassedOnUnchanged) {
  for (const char* payload : {R"({"images":[{"path":".files/a.png","name":"a"}],"index":0})",
                              "[1,2]", "null", "\"text\"", "3"}) {
    RecordingBodies bodies;
    // The payload is spliced in as raw JSON, not as a quoted string: `null` gives
    // {"payload":null}, where the key is present and the body must still run.
    const std::string args = std::string(R"({"payload":)") + payload + "}";
    const Outcome out = call(bodies, "show_preview", args.c_str(), "main");
    ASSERT_TRUE(out.ok) << payload << ": " << out.error;
    EXPECT_EQ(bodies.seen, json::parse(payload));
  }
  // Leaving the key out is an error, unlike the explicit null accepted above.
  RecordingBodies bodies;
  EXPECT_EQ(call(bodies, "show_preview", "{}", "main").error,
            "invalid args `payload` for command `show_preview`: command show_preview missing "
            "required key payload");
  EXPECT_EQ(bodies.ran, "");
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
  EXPECT_TRUE(find_command("scan_notes"));
  // Near misses: lookup does no case folding, trimming or swapping of dash and underscore.
  for (const char* name :
       {"Scan_notes", "scan_notes ", " scan_notes", "scan-notes", "", "fs|exists"}) {
    EXPECT_FALSE(find_command(name)) << '"' << name << '"';
  }
  // The name is echoed as given, so its trailing space and the one in the message make two.
  EXPECT_EQ(command_not_found("scan_notes "), "Command scan_notes  not found");
}

// `command` is also the expected value of `ran`, so a row with an empty error needs a command
// whose body in RecordingBodies records that same name.
struct RuleCase {
  const char* command;
  const char* args;
  const char* window;
  const char* expected_error;  // empty: the body ran
};

class WindowRule : public ::testing::TestWithParam<RuleCase> {};

// Rows in pairs prove the order. From "quick", set_on_top with "yes" is told about the argument,
// while the same call with true is told about the window. Checking the window first would give
// both the second answer.
TEST_P(WindowRule, ArgumentsAreReadBeforeTheWindowIsChecked) {
  const RuleCase& c = GetParam();
  RecordingBodies bodies;
  Outcome out = call(bodies, c.command, c.args, c.window);
  if (*c.expected_error) {
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, c.expected_error);
    EXPECT_EQ(bodies.ran, "") << "the body must not run";
  } else {
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(bodies.ran, c.command);
  }
}

// Types are strict: keepData 1 is an integer, not a boolean, and maxSeconds -1 falls outside the
// unsigned 32-bit range. The refusal text depends on the command: set_on_top names the notes
// window, and cloud_stt from "quick" answers bad_request. The last row shows that an unknown
// argument is ignored and that scan_notes may run from "quick".
INSTANTIATE_TEST_SUITE_P(
    Table, WindowRule,
    ::testing::Values(
        RuleCase{"set_on_top", R"({"on":"yes"})", "quick",
                 "invalid args `on` for command `set_on_top`: expected a boolean, got a string"},
        RuleCase{"set_on_top", R"({"on":true})", "quick", "only the notes window"},
        RuleCase{"set_on_top", R"({"on":true})", "main", ""},
        RuleCase{"set_on_top", R"({})", "main",
                 "invalid args `on` for command `set_on_top`: command set_on_top missing required "
                 "key on"},
        RuleCase{"uninstall_app", R"({"keepData":false})", "preview",
                 "not allowed from this window"},
        RuleCase{"uninstall_app", R"({"keepData":1})", "preview",
                 "invalid args `keepData` for command `uninstall_app`: expected a boolean, got an "
                 "integer"},
        RuleCase{"google_listen", R"({"title":"t","text":"x"})", "quick",
                 "not allowed from this window"},
        RuleCase{"google_listen", R"({"title":"t"})", "quick",
                 "invalid args `text` for command `google_listen`: command google_listen missing "
                 "required key text"},
        RuleCase{"finish_uninstall", R"({})", "quick", "not allowed from this window"},
        RuleCase{"read_clipboard_image", R"({})", "quick", "not allowed from this window"},
        RuleCase{"read_clipboard_image", R"({})", "preview", "not allowed from this window"},
        RuleCase{
            "cloud_stt",
            R"({"source":"s","name":"n","url":"u","key":"k","model":"m","maxSeconds":60,"languages":["en"]})",
            "quick", "bad_request"},
        RuleCase{
            "cloud_stt",
            R"({"source":"s","name":"n","url":"u","key":"k","model":"m","maxSeconds":-1,"languages":[]})",
            "main",
            "invalid args `maxSeconds` for command `cloud_stt`: expected a whole number from 0 to "
            "4294967295, got -1"},
        RuleCase{
            "cloud_stt",
            R"({"source":"s","name":"n","url":"u","key":"k","model":"m","maxSeconds":60,"languages":["en"]})",
            "main", ""},
        RuleCase{"scan_notes", R"({"x":1})", "quick", ""}));

TEST(Commands, StoreSetWithoutValueDeletesLikeNull) {
  RecordingBodies bodies;
  ASSERT_TRUE(call(bodies, "store_set", R"({"key":"a","secret":false})", "main").ok);
  // Has to be a copy, because the next call overwrites `seen`.
  const json absent = bodies.seen;
  ASSERT_TRUE(call(bodies, "store_set", R"({"key":"a","value":null,"secret":false})", "main").ok);
  EXPECT_EQ(absent, bodies.seen);
  // Equality alone would also hold if both calls recorded the same wrong value, so the null is
  // checked by itself.
  EXPECT_TRUE(absent["value"].is_null());
}

TEST(Commands, MenuLabelsCarryTheFileChooserTextsWhenThePageSendsThem) {
  json labels = json::array();
  // Sized by the constant, so the list stays complete when the number of labels changes. The first
  // one, "m0", is the `open` text that the recorder keeps.
  for (std::size_t i = 0; i < desktop::kMenuLabelCount; ++i)
    labels.push_back("m" + std::to_string(i));
  // A null pointer leaves the fileChooser key out altogether. Other text is parsed as JSON, so a
  // case can send something that is not an object. The result is a temporary: use c_str() on it
  // within the same call expression, since a pointer kept longer would dangle.
  const auto args = [&](const char* chooser) {
    json a = {{"labels", labels}};
    if (chooser) a["fileChooser"] = json::parse(chooser);
    return a.dump();
  };
  {
    RecordingBodies bodies;
    ASSERT_TRUE(call(bodies, "set_menu_labels", args(nullptr).c_str(), "main").ok);
    EXPECT_EQ(bodies.seen, "m0");
    EXPECT_FALSE(bodies.chooser);
  }
  {
    RecordingBodies bodies;
    // The extra key "x" is ignored, and both bodies run from this one command.
    const Outcome out =
        call(bodies, "set_menu_labels",
             args(R"({"title":"Choose files","cancel":"Cancel","accept":"Open","x":1})").c_str(),
             "main");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(bodies.seen, "m0");
    EXPECT_EQ(bodies.chooser, (desktop::FileChooserLabels{"Choose files", "Cancel", "Open"}));
  }
  // One case each for a missing field, a field of the wrong type and a value that is not an
  // object. The prefix of the error is the same for all three, so the table holds only the reason.
  for (const auto& [chooser, reason] : {
           std::pair{R"({"title":"t","cancel":"c"})", "missing field `accept`"},
           std::pair{R"({"title":"t","cancel":2,"accept":"a"})",
                     "invalid type: integer `2`, expected a string"},
           std::pair{R"("t")", "invalid type: string \"t\", expected struct FileChooserLabels"},
       }) {
    RecordingBodies bodies;
    const Outcome out = call(bodies, "set_menu_labels", args(chooser).c_str(), "main");
    EXPECT_EQ(out.error,
              std::string("invalid args `fileChooser` for command `set_menu_labels`: ") + reason);
    // The menu labels in this call were valid, so an empty `ran` shows the chooser texts are
    // decoded before the menu labels are applied.
    EXPECT_EQ(bodies.ran, "") << "nothing changes on a refusal";
    EXPECT_FALSE(bodies.chooser);
  }
}

TEST(Commands, BodiesNotBuiltYetAnswerNotAvailable) {
  // The base class itself, with nothing overridden, so its default answers are what gets tested.
  CommandBodies none;
  for (const auto& spec : command_table()) {
    if (spec.name != "finish_uninstall" && spec.name != "scan_notes" && spec.name != "window_frame")
      continue;
    // Sent from "main" because finish_uninstall is refused from "quick" with a different error,
    // which would hide the default answer.
    Outcome out = spec.run(Call{std::string(spec.name), json::object(), "main"}, none);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, kNotAvailable) << spec.name;
  }
}

}  // namespace
}  // namespace quillet
