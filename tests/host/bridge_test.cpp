/*
 * Drives the bridge dispatcher from raw message text to JSON answer, with real shell operations
 * working on a temporary folder. The host, the updates and the task runners are fakes that record
 * what reached them, so a test can show that a refused call had no effect. The cases cover the
 * key, which window may call what, file scopes and links, events, size and depth limits, and a
 * long run of malformed messages. Throughout, one message must get exactly one answer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/shell_ops.h"
#include "core/json_limits.h"
#include "core/notes/attachments.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Addresses, opened files and revealed items all land in one list, so an empty list proves that
// none of the three was asked for.
class FakeHost : public shell::ShellHost {
 public:
  std::vector<std::string> opened;
  Outcome window_operation(const std::string&, std::string_view op) override {
    if (op == "is_visible") return success(true);
    return success();
  }
  Outcome set_theme(const std::string&, const std::optional<std::string>&) override {
    return success();
  }
  Outcome set_zoom(const std::string&, double) override { return success(); }
  // push_back returns nothing; the comma operator makes success() the result of the expression.
  // The other short fakes do the same.
  Outcome open_url(const std::string& url) override { return opened.push_back(url), success(); }
  Outcome open_with_default(const std::string& path, const std::string&) override {
    return opened.push_back(path), success();
  }
  Outcome reveal_item(const std::string& path) override {
    return opened.push_back(path), success();
  }
  json start_urls() override { return json::array({"quillet://start"}); }
};

// Runs tasks at once; the dispatcher must not care where they run.
class InlineTasks : public TaskRunner {
 public:
  // Raised before the task runs, so a task that is refused or throws is still counted.
  int ran = 0;
  void run(std::function<void()> task) override {
    ++ran;
    task();
  }
};

// Lets an exception leave a command body, which the dispatcher has to turn into an answer.
class ThrowingBodies : public CommandBodies {
 public:
  Outcome window_frame(const Call&) override { throw std::runtime_error("boom"); }
};

constexpr const char* kKey = "k3y";

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillet-bridge-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved up front, so the expected paths still match if /tmp is itself a symbolic link.
    base = fs::canonical(pattern);
    shell::Folders f;
    f.home = base.string();
    f.document = (base / "Documents").string();
    f.notes = (base / "Documents/Quillet").string();
    f.app_config = (base / "config").string();
    f.app_data = f.app_local_data = (base / "data").string();
    f.app_cache = (base / "cache").string();
    f.app_log = (base / "data/logs").string();
    // Makes the notes folder and its attachments folder in one go; the config, data and cache
    // folders are named but not created.
    fs::create_directories(f.notes + "/.files");
    // Four bytes long, a size that the last test in these sources relies on.
    std::ofstream(f.notes + "/.files/pic.png") << "\x89PNG";
    std::ofstream(f.notes + "/note.md") << "Price = 15";
    // Must exist before the dispatcher, which is given a reference to it.
    ops = std::make_unique<shell::ShellOperations>(
        shell::AppInfo{"Quillet", "0.6.0", "com.orvane.quillet"}, f, host, hub);
    dispatcher = std::make_unique<BridgeDispatcher>(kKey, bodies, *ops, tasks, files);
  }
  void TearDown() override { fs::remove_all(base); }

  // Sends one message and returns every answer it got (there must be exactly one).
  std::vector<json> send(const std::string& window, std::string_view message) {
    std::vector<json> answers;
    dispatcher->handle(window, message, Reply([&](const std::string& text) {
                         answers.push_back(json::parse(text));
                       }));
    return answers;
  }
  // Adds the key and expects a single answer. If none came, the check fails and a null value is
  // returned, so the caller does not read from an empty list.
  json invoke(const std::string& window, const std::string& cmd, json args = json::object()) {
    auto answers =
        send(window, dump_json({{"key", kKey}, {"cmd", cmd}, {"args", std::move(args)}}));
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? json() : answers.front();
  }
  std::string notes() const { return (base / "Documents/Quillet").string(); }

  fs::path base;
  FakeHost host;
  // Names delivered, which is declared further down. That is fine because the function is only
  // stored here and runs once events are sent, when the whole fixture exists.
  shell::EventHub hub{[this](const std::string& w, std::uint64_t id, const std::string& payload) {
    delivered.push_back({w, id, payload});
  }};
  struct Delivery {
    std::string window;
    std::uint64_t id;
    std::string payload;
  };
  std::vector<Delivery> delivered;
  // The plain base class: commands that reach it answer "not available", which is a different
  // refusal from an unknown command.
  CommandBodies bodies;
  InlineTasks tasks;
  // A runner of its own, so the tests can tell file work from other tasks by the two counters.
  InlineTasks files;
  std::unique_ptr<shell::ShellOperations> ops;
  // Declared last and so destroyed first, while the operations, bodies and runners it refers to
  // are still alive.
  std::unique_ptr<BridgeDispatcher> dispatcher;
};

TEST_F(BridgeTest, AnswersAreEnvelopesAndKeylessMessagesAreRefused) {
  EXPECT_EQ(invoke("main", "app|version"), (json{{"ok", true}, {"value", "0.6.0"}}));
  EXPECT_EQ(invoke("main", "scan_notes"), (json{{"ok", false}, {"error", "not available"}}));
  EXPECT_EQ(invoke("main", "nope"), (json{{"ok", false}, {"error", "Command nope not found"}}));
  EXPECT_EQ(send("main", R"({"cmd":"app|version"})").at(0)["error"], BridgeDispatcher::kBadKey);
  // "k3" is the start of the real key: a partial match is refused just as a missing key is.
  EXPECT_EQ(send("main", R"({"key":"k3", "cmd":"app|version"})").at(0)["error"],
            BridgeDispatcher::kBadKey);
}

TEST_F(BridgeTest, TaskCommandsRunThroughTheTaskRunner) {
  EXPECT_EQ(invoke("quick", "voice_start", {{"language", "ru"}, {"keepPcm", 1}})["error"],
            "invalid args `keepPcm` for command `voice_start`: expected a boolean, got an integer");
  // The refusal of keepPcm came from inside the task, so arguments of a task command are read on
  // the runner.
  EXPECT_EQ(tasks.ran, 1);
}

class FakeUpdates : public shell::AppUpdates {
 public:
  std::vector<std::string> calls;
  Outcome check() override { return calls.push_back("check"), success(nullptr); }
  Outcome install() override {
    calls.push_back("install");
    // The count includes the current call. In the test below the calls are check, install, restart
    // and install: the first install makes it 2 and succeeds, the second makes it 4 and fails.
    if (calls.size() > 2) return coded_error("bad_signature", "update signature: no match");
    return success();
  }
  Outcome restart() override { return calls.push_back("restart"), success(); }
};

TEST_F(BridgeTest, UpdatesWaitOnTheNetworkOnTheTaskRunnerAndOnlyTheNotesWindowReachesThem) {
  // No updates object has been set yet. The call still takes a turn on the task runner, which is
  // why the count below is 3 after only two calls that reached the fake.
  EXPECT_EQ(invoke("main", "updater|check")["error"], "not available");
  FakeUpdates updates;
  ops->set_updates(&updates);
  EXPECT_EQ(invoke("main", "updater|check"), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("main", "updater|install")["ok"], true);
  EXPECT_EQ(tasks.ran, 3);
  EXPECT_EQ(invoke("main", "process|restart")["ok"], true);
  EXPECT_EQ(tasks.ran, 3);  // the restart leaves the loop from the main thread
  for (const char* window : {"quick", "preview"}) {
    for (const char* name : {"updater|check", "updater|install", "process|restart"}) {
      EXPECT_EQ(invoke(window, name)["error"], std::string(name) + " not allowed");
    }
  }
  // The six refused calls from the other two windows left no trace here.
  EXPECT_EQ(updates.calls, (std::vector<std::string>{"check", "install", "restart"}));
  // The page sees only the message; the code "bad_signature" is not part of the answer.
  EXPECT_EQ(invoke("main", "updater|install"),
            (json{{"ok", false}, {"error", "update signature: no match"}}));
}

TEST_F(BridgeTest, ABodyThatThrowsStillAnswersOnce) {
  ThrowingBodies throwing;
  // A second dispatcher over the same operations, so only the command bodies differ from the
  // fixture's.
  BridgeDispatcher d(kKey, throwing, *ops, tasks, files);
  int answers = 0;
  d.handle("main", R"({"key":"k3y","cmd":"window_frame"})", Reply([&](const std::string& text) {
             ++answers;
             EXPECT_EQ(json::parse(text)["error"], "boom");
           }));
  EXPECT_EQ(answers, 1);
}

TEST(Reply, AnswersExactlyOnceEvenWhenForgotten) {
  std::vector<std::string> sent;
  {
    // Goes out of scope without being called; its destructor sends kNoAnswer.
    Reply forgotten([&](const std::string& t) { sent.push_back(t); });
  }
  {
    Reply twice([&](const std::string& t) { sent.push_back(t); });
    twice(success(1));
    twice(success(2));
    // The moved-to reply must know that an answer was already sent, or its destructor would add a
    // kNoAnswer. With the forgotten one that makes two texts, not three.
    Reply moved = std::move(twice);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0])["error"], Reply::kNoAnswer);
  EXPECT_EQ(json::parse(sent[1])["value"], 1);
}

struct GrantCase {
  const char* window;
  const char* op;
  bool allowed;
};

class Grants : public BridgeTest, public ::testing::WithParamInterface<GrantCase> {};

// An operation outside the window's list must fail with "not allowed" and nothing else; an allowed
// one must really succeed, so its arguments have to be valid.
TEST_P(Grants, EachWindowReachesOnlyItsOperations) {
  const auto& c = GetParam();
  const std::string n = notes();
  // One set of arguments serves the whole table; an operation ignores the keys it does not use.
  json args = {
      {"path", n + "/note.md"}, {"url", "https://x.org"}, {"directory", "home"}, {"event", "e"}};
  // Attachments are named relative to the notes folder, and listing needs a folder, so these
  // operations get a path of their own.
  if (std::string(c.op) == "opener|open_path" || std::string(c.op) == "attachments|read")
    args["path"] = ".files/pic.png";
  if (std::string(c.op) == "fs|read_dir") args["path"] = n;
  json answer = invoke(c.window, c.op, args);
  if (c.allowed) {
    EXPECT_TRUE(answer["ok"]) << c.window << " " << c.op << " " << answer;
  } else {
    EXPECT_EQ(answer["error"], std::string(c.op) + " not allowed") << c.window;
  }
}

// The last case uses a window label that has no rights at all: even the version, which "main" may
// read, is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Grants,
    ::testing::Values(
        GrantCase{"quick", "fs|read_dir", false}, GrantCase{"main", "fs|read_dir", true},
        GrantCase{"quick", "fs|read_file", false}, GrantCase{"preview", "fs|read_file", false},
        GrantCase{"main", "attachments|read", true}, GrantCase{"preview", "attachments|read", true},
        GrantCase{"quick", "attachments|read", false},
        GrantCase{"preview", "attachments|create", false},
        GrantCase{"quick", "attachments|create", false},
        GrantCase{"quick", "fs|read_text_file", true},
        GrantCase{"preview", "fs|read_text_file", false},
        GrantCase{"preview", "opener|open_path", true},
        GrantCase{"quick", "opener|open_path", false}, GrantCase{"quick", "opener|open_url", false},
        GrantCase{"main", "opener|open_url", true}, GrantCase{"quick", "window|show", false},
        GrantCase{"quick", "window|hide", true}, GrantCase{"preview", "window|is_visible", true},
        GrantCase{"quick", "deep_link|get_current", false},
        GrantCase{"main", "deep_link|get_current", true},
        GrantCase{"preview", "path|resolve_directory", true},
        GrantCase{"quick", "updater|check", false}, GrantCase{"preview", "event|listen", true},
        GrantCase{"evil", "app|version", false}));

// "AP8Q" is the three bytes 00 FF 10. The zero byte shows that data is not cut like a C string,
// and FF, which never occurs in UTF-8, makes reading the same file as text fail.
TEST_F(BridgeTest, FilesTravelAsBase64AndStayInTheirScopes) {
  const std::string n = notes();
  EXPECT_TRUE(
      invoke("main", "fs|write_file", {{"path", n + "/.files/b.bin"}, {"data", "AP8Q"}})["ok"]);
  EXPECT_EQ(invoke("main", "fs|read_file", {{"path", n + "/.files/b.bin"}})["value"], "AP8Q");
  EXPECT_EQ(invoke("main", "fs|read_text_file", {{"path", n + "/.files/b.bin"}})["error"],
            "stream did not contain valid UTF-8");
  EXPECT_FALSE(
      invoke("main", "fs|write_file", {{"path", n + "/x.bin"}, {"data", "not base64!"}})["ok"]);
  // The path leads back to a note that may be read, yet it is refused for its ".." part.
  EXPECT_FALSE(invoke("main", "fs|read_text_file", {{"path", n + "/../Quillet/note.md"}})["ok"]);
  EXPECT_FALSE(invoke("main", "fs|read_text_file", {{"path", "/etc/hostname"}})["ok"]);
  EXPECT_FALSE(invoke("main", "opener|open_path", {{"path", n + "/note.md"}})["ok"]);
  EXPECT_FALSE(invoke("main", "opener|open_path", {{"path", n + "/.files"}})["ok"]);
  EXPECT_FALSE(invoke("main", "opener|open_url", {{"url", "file:///etc/passwd"}})["ok"]);
  // None of the three refused opener calls got as far as the host.
  EXPECT_EQ(host.opened, std::vector<std::string>{});
  EXPECT_EQ(invoke("main", "fs|read_text_file", {{"path", n + "/note.md"}})["value"], "Price = 15");
  EXPECT_EQ(invoke("main", "deep_link|get_current")["value"], json::array({"quillet://start"}));
}

// A named pipe in the notes folder is refused at once, for reading and for writing: waiting on
// it would hold the file thread, and every later file call behind it.
TEST_F(BridgeTest, NamedPipesAreRefusedWithoutWaiting) {
  const std::string pipe = notes() + "/.files/pipe";
  // Nothing ever opens the other end. The file runner works inside the call here, so an operation
  // that waited on the pipe would hang this test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const char* cmd : {"fs|read_file", "fs|read_text_file"}) {
    const json answer = invoke("main", cmd, {{"path", pipe}});
    EXPECT_EQ(answer["ok"], false) << cmd;
    EXPECT_EQ(answer["error"], "not a regular file") << cmd;
  }
  const json written = invoke("main", "fs|write_file", {{"path", pipe}, {"data", "AP8Q"}});
  EXPECT_EQ(written["ok"], false);
}

// Removing or renaming a symbolic link acts on the link: what it points to, inside the scopes or
// not, is never removed, moved or replaced.
TEST_F(BridgeTest, RemoveAndRenameActOnASymlinkItself) {
  const std::string n = notes();
  fs::create_directories(base / "outside");
  std::ofstream(base / "outside/secret.txt") << "keep me";
  std::ofstream(n + "/target.md") << "target";
  fs::create_symlink(base / "outside/secret.txt", n + "/to-outside");
  fs::create_symlink(n + "/target.md", n + "/to-inside");
  fs::create_directory_symlink(base / "outside", n + "/to-folder");

  EXPECT_EQ(invoke("main", "fs|remove", {{"path", n + "/to-outside"}})["ok"], true);
  EXPECT_FALSE(fs::is_symlink(n + "/to-outside"));
  EXPECT_TRUE(fs::exists(base / "outside/secret.txt"));
  // A link to a folder is removed as one entry; the removal must not go into the folder behind it.
  EXPECT_EQ(invoke("main", "fs|remove", {{"path", n + "/to-folder"}})["ok"], true);
  EXPECT_TRUE(fs::exists(base / "outside/secret.txt"));

  EXPECT_EQ(
      invoke("main", "fs|rename", {{"from", n + "/to-inside"}, {"to", n + "/moved-link"}})["ok"],
      true);
  EXPECT_TRUE(fs::is_symlink(n + "/moved-link"));
  EXPECT_TRUE(fs::exists(n + "/target.md"));
  // Renaming onto a link replaces the link, not the file it points to.
  fs::create_symlink(base / "outside/secret.txt", n + "/over-me");
  std::ofstream(n + "/new.md") << "new";
  EXPECT_EQ(invoke("main", "fs|rename", {{"from", n + "/new.md"}, {"to", n + "/over-me"}})["ok"],
            true);
  // The name now holds the renamed file itself. Had the rename followed the link, the file outside
  // would have been overwritten, which the read below would show.
  EXPECT_FALSE(fs::is_symlink(n + "/over-me"));
  std::ifstream secret(base / "outside/secret.txt");
  std::string kept((std::istreambuf_iterator<char>(secret)), {});
  EXPECT_EQ(kept, "keep me");
  // The entry itself must still lie in a scope, and name an entry.
  EXPECT_FALSE(
      invoke("main", "fs|remove", {{"path", (base / "outside/secret.txt").string()}})["ok"]);
  // Ends in "..", so it names no entry of its own to remove.
  EXPECT_FALSE(invoke("main", "fs|remove", {{"path", n + "/.."}})["ok"]);
  // A link on the way is followed, and leads out of the scopes.
  fs::create_directory_symlink(base / "outside", n + "/to-folder");
  // The last part of the target need not exist, but the folder before it is resolved, and that
  // lands in "outside".
  EXPECT_FALSE(
      invoke("main", "fs|rename", {{"from", n + "/target.md"}, {"to", n + "/to-folder/x"}})["ok"]);
}

TEST_F(BridgeTest, EventsReachTheirWindowsAndWaitForAFirstListener) {
  hub.add_window("main");
  hub.add_window("quick");
  const auto id =
      invoke("main", "event|listen", {{"event", "note-changed"}})["value"].get<std::uint64_t>();
  // Sent by quick to every window, itself included. Main already listens and gets it now, while
  // quick's own copy is held.
  invoke("quick", "event|emit", {{"event", "note-changed"}, {"payload", "Inbox"}});
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].window, "main");
  EXPECT_EQ(delivered[0].id, id);
  // Payloads are delivered as JSON text, so the quotes belong to it.
  EXPECT_EQ(delivered[0].payload, "\"Inbox\"");
  // quick had no listener yet: its copy waits and arrives with its first subscription.
  EXPECT_EQ(hub.held_count("quick"), 1u);
  invoke("quick", "event|listen", {{"event", "note-changed"}});
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].window, "quick");

  // A subscription with a target hears only events sent to that label.
  delivered.clear();
  // Main now has one targeted listener for "uninstall". The event sent to quick must pass it by,
  // and the one sent to main must arrive once.
  invoke("main", "event|listen", {{"event", "uninstall"}, {"target", "main"}});
  invoke("main", "event|emit_to", {{"target", "quick"}, {"event", "uninstall"}});
  EXPECT_TRUE(delivered.empty());
  invoke("main", "event|emit_to", {{"target", "main"}, {"event", "uninstall"}});
  EXPECT_EQ(delivered.size(), 1u);
  // The space and the exclamation mark make this an invalid event name.
  EXPECT_FALSE(invoke("main", "event|emit", {{"event", "bad name!"}})["ok"]);
}

// Nesting is refused before anything parses it: depths like these overflow a recursive parser's
// (or serializer's) stack.
TEST_F(BridgeTest, DeepAndHugeMessagesAreRefusedWithAnAnswer) {
  // Built as text, so the test needs no deep JSON value of its own.
  auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
  };
  const std::string head =
      std::string("{\"key\":\"") + kKey + "\",\"cmd\":\"app|version\",\"args\":";
  struct Case {
    std::string message;
    std::string error;  // empty: answered with the version
  };
  const std::string version_error;
  // The message object and args already take two levels, so kMaxJsonDepth - 2 brackets reach the
  // limit exactly and kMaxJsonDepth go two past it. The string case ends with an escaped quote: a
  // scanner that took it for the end of the string would lose track. That case must also stay
  // within kMainThreadMessageBytes, or it would be refused for its size instead.
  const std::vector<Case> cases = {
      {head + "{\"a\":" + nested(kMaxJsonDepth - 2) + "}}", ""},
      {head + "{\"a\":" + nested(kMaxJsonDepth) + "}}", BridgeDispatcher::kTooDeep},
      {head + "{\"a\":" + nested(50000) + "}}", BridgeDispatcher::kTooDeep},
      {head + "{\"a\":" + nested(100000) + "}}", BridgeDispatcher::kTooDeep},
      // Brackets inside strings are text, not nesting.
      {head + "{\"a\":\"" + std::string(100000, '[') + "\\\"\"}}", ""},
      {head + "{\"a\":\"" + std::string(BridgeDispatcher::kMaxMessageBytes, 'x') + "\"}}",
       BridgeDispatcher::kTooLarge},
  };
  for (const auto& c : cases) {
    auto answers = send("main", c.message);
    ASSERT_EQ(answers.size(), 1u) << c.message.substr(0, 80);
    if (c.error.empty()) {
      EXPECT_EQ(answers[0], (json{{"ok", true}, {"value", "0.6.0"}})) << c.message.substr(0, 80);
    } else {
      EXPECT_EQ(answers[0], (json{{"ok", false}, {"error", c.error}})) << c.message.substr(0, 80);
    }
  }
}

// Messages past what the main thread parses go to the file runner; only file operations may be
// that large, and they arrive whole.
TEST_F(BridgeTest, LargeMessagesAreParsedOnTheFileRunner) {
  // Ten bytes over on its own, so any message that carries it is past the main-thread limit.
  const std::string big(BridgeDispatcher::kMainThreadMessageBytes + 10, 'z');
  const int before = files.ran;
  // The message is refused only after it was handed to the file runner, so the counter rises by
  // one even though no file is touched.
  EXPECT_EQ(invoke("main", "event|emit", {{"event", "note-changed"}, {"payload", big}}),
            (json{{"ok", false}, {"error", BridgeDispatcher::kLargeNotAFile}}));
  EXPECT_EQ(files.ran, before + 1);
  const std::string path = notes() + "/big.md";
  EXPECT_EQ(invoke("main", "fs|write_text_file", {{"path", path}, {"contents", big}})["ok"], true);
  // The size on disk shows that nothing was cut off on the way.
  EXPECT_EQ(fs::file_size(path), big.size());
  EXPECT_EQ(files.ran, before + 2);
  // Small file operations take the same runner, so their order is the order they were sent.
  EXPECT_EQ(invoke("main", "fs|exists", {{"path", path}})["value"], true);
  EXPECT_EQ(files.ran, before + 3);
  EXPECT_EQ(invoke("main", "app|version")["ok"], true);
  // A small call that is no file operation does not use the file runner.
  EXPECT_EQ(files.ran, before + 3);
}

// A file operation's large text may come apart from its message; it is put back as the argument
// the message names, on the file runner, and checked as the rest of the message is.
TEST_F(BridgeTest, ALargeTextArgumentMayTravelApartFromItsMessage) {
  const std::string path = notes() + "/apart.md";
  // Builds the message part of a split call. "body" names the argument that the separate text will
  // fill; a null leaves the field out, which is one of the refused cases.
  const auto message = [&](const std::string& cmd, json args, json body,
                           const std::string& key = kKey) {
    json m{{"key", key}, {"cmd", cmd}, {"args", std::move(args)}};
    if (!body.is_null()) m["body"] = std::move(body);
    return dump_json(m);
  };
  struct Case {
    const char* what;
    std::string message;
    std::string text;
    json answer;
  };
  const json bad_body{{"ok", false}, {"error", BridgeDispatcher::kBadBody}};
  // The first case writes the file and the rest must be refused. Most of those aim at the same
  // path with another text, so a refused write that got through would show in the final content.
  // The oversized message is only spaces, so being refused as too large shows that its size is
  // checked before it is parsed.
  const std::vector<Case> cases = {
      {"a text file",
       message("fs|write_text_file", {{"path", path}}, "contents"),
       "2+2\n\xc3\xa9",
       {{"ok", true}, {"value", nullptr}}},
      {"another key",
       message("fs|write_text_file", {{"path", path}}, "contents", "nope"),
       "x",
       {{"ok", false}, {"error", BridgeDispatcher::kBadKey}}},
      {"not a file operation",
       message("event|emit", {{"event", "e"}}, "payload"),
       "x",
       {{"ok", false}, {"error", BridgeDispatcher::kLargeNotAFile}}},
      {"no argument named", message("fs|write_text_file", {{"path", path}}, nullptr), "x",
       bad_body},
      {"a name that is no text", message("fs|write_text_file", {{"path", path}}, 7), "x", bad_body},
      {"an argument sent twice",
       message("fs|write_text_file", {{"path", path}, {"contents", "y"}}, "contents"), "x",
       bad_body},
      {"arguments that are no object", message("fs|write_text_file", json::array(), "contents"),
       "x", bad_body},
      {"text that is no UTF-8", message("fs|write_text_file", {{"path", path}}, "contents"),
       "\xff\xfe", bad_body},
      {"a message too large",
       std::string(BridgeDispatcher::kMainThreadMessageBytes + 1, ' '),
       "x",
       {{"ok", false}, {"error", BridgeDispatcher::kTooLarge}}},
  };
  for (const auto& c : cases) {
    std::vector<json> answers;
    dispatcher->handle_with_body("main", c.message, c.text, Reply([&](const std::string& text) {
                                   answers.push_back(json::parse(text));
                                 }));
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers.front(), c.answer) << c.what;
  }
  std::ifstream written(path, std::ios::binary);
  // Read as bytes: the line break and the two-byte letter arrive unchanged.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "2+2\n\xc3\xa9");
  // A note written this way is checked as any note write.
  std::vector<json> answers;
  // Here the body fills "text", the argument of a note write, not "contents" as in a file write.
  dispatcher->handle_with_body(
      "main", message("notes|write", {{"id", "Apart"}}, "text"), "Total = 5",
      Reply([&](const std::string& text) { answers.push_back(json::parse(text)); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front()["ok"], true);
  std::ifstream note(notes() + "/Apart.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "Total = 5");
}

TEST_F(BridgeTest, AnUnknownCommandIsQuotedShort) {
  // The name comes back cut to kShownNameBytes plus an ellipsis, so a huge command cannot produce
  // a huge answer.
  const std::string error = invoke("main", std::string(100000, 'q'))["error"];
  EXPECT_EQ(error, "Command " + std::string(kShownNameBytes, 'q') + "\u2026 not found");
  // Cut at a character boundary: "ж" is two bytes, and byte 64 is the second of one.
  std::string zh;
  for (int i = 0; i < 30; ++i) zh += "ж";
  std::string kept;
  for (int i = 0; i < 11; ++i) kept += "ж";
  // 41 + 11 × 2 = 63 bytes are kept. A twelfth letter would end at byte 65, past the 64 shown, and
  // cutting it in half would leave invalid UTF-8 in the answer.
  EXPECT_EQ(invoke("main", std::string(41, 'a') + zh)["error"],
            "Command " + std::string(41, 'a') + kept + "\u2026 not found");
  EXPECT_EQ(invoke("main", "nope")["error"], "Command nope not found");
  // Other refusals that quote a page's text quote it short as well.
  EXPECT_EQ(
      invoke("main", "path|resolve_directory", {{"directory", std::string(5000, 'd')}})["error"],
      "unknown directory: " + std::string(kShownNameBytes, 'd') + "\u2026");
}

TEST_F(BridgeTest, HeldEventsAreBounded) {
  using shell::EventHub;
  hub.add_window("preview");
  // More events than a window may hold, with no listener to take them: the count stops at the
  // limit instead of growing.
  for (int i = 0; i < 1000; ++i) hub.emit("never-listened", std::to_string(i));
  EXPECT_EQ(hub.held_count("preview"), EventHub::kMaxHeldPerWindow);

  // By bytes too: many large payloads keep only what fits, the newest.
  const std::string large(EventHub::kMaxPayloadBytes * 4 - 100, 'x');
  for (int i = 0; i < 64; ++i) hub.emit("never-listened", "\"" + std::to_string(i) + large + "\"");
  EXPECT_LE(hub.held_bytes("preview"), EventHub::kMaxHeldBytesPerWindow);
  // The division rounds down to whole payloads. It ignores the few bytes each one has on top for
  // its quotes and number, so the limits must not be so close that those bytes cost one payload.
  EXPECT_EQ(hub.held_count("preview"), EventHub::kMaxHeldBytesPerWindow / large.size());
  // Subscribing delivers what was held and empties the store. The last delivery is number 63, so
  // the newest events were kept and the oldest dropped.
  const auto id = hub.listen("preview", "never-listened", std::nullopt);
  ASSERT_TRUE(id);
  EXPECT_EQ(hub.held_bytes("preview"), 0u);
  EXPECT_EQ(delivered.back().payload.substr(0, 3), "\"63");

  // Pages cannot send payloads past the limit at all.
  hub.add_window("main");
  // The message must still fit the main-thread limit, or the answer would be the refusal of a
  // large non-file call.
  EXPECT_EQ(invoke("main", "event|emit",
                   {{"event", "note-changed"},
                    {"payload", std::string(EventHub::kMaxPayloadBytes, 'y')}}),
            (json{{"ok", false}, {"error", "event payload too large"}}));
}

TEST_F(BridgeTest, ListenersPerWindowAreBounded) {
  using shell::EventHub;
  hub.add_window("quick");
  for (std::size_t i = 0; i < EventHub::kMaxListenersPerWindow; ++i)
    ASSERT_EQ(invoke("quick", "event|listen", {{"event", "note-changed"}})["ok"], true);
  EXPECT_EQ(invoke("quick", "event|listen", {{"event", "note-changed"}}),
            (json{{"ok", false}, {"error", "too many event listeners in this window"}}));
  // Unlistening makes room again; a new page starts from none.
  invoke("quick", "event|unlisten", {{"event", "note-changed"}, {"id", 1}});
  EXPECT_EQ(invoke("quick", "event|listen", {{"event", "note-changed"}})["ok"], true);
  // Drops the listeners still registered for the window, as when its page is loaded anew.
  hub.reset_window("quick");
  EXPECT_EQ(hub.listener_count("quick"), 0u);
}

// Thousands of malformed messages: every one is answered exactly once and nothing crashes. The
// seed is fixed; QUILLET_FUZZ_COUNT runs more of them (and QUILLET_FUZZ_SEED another sequence).
TEST_F(BridgeTest, MalformedMessagesAreAllAnswered) {
  hub.add_window("main");
  const char* count_setting = std::getenv("QUILLET_FUZZ_COUNT");
  const char* seed_setting = std::getenv("QUILLET_FUZZ_SEED");
  const int runs = count_setting ? std::atoi(count_setting) : 4000;
  std::mt19937 rng(seed_setting ? static_cast<unsigned>(std::atoll(seed_setting)) : 1234);
  // Gives an index from 0 to n - 1; n must not be 0. A fixed seed makes mt19937 produce the same
  // numbers everywhere, so a failing run can be repeated.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Mixes commands for the task runner, the file runner and the main thread. The last four are
  // names that no operation has.
  const std::vector<std::string> names = {"scan_notes",
                                          "store_get",
                                          "store_set",
                                          "set_on_top",
                                          "cloud_stt",
                                          "voice_start",
                                          "fs|read_file",
                                          "fs|write_file",
                                          "fs|rename",
                                          "event|listen",
                                          "event|emit",
                                          "event|unlisten",
                                          "opener|open_url",
                                          "path|resolve_directory",
                                          "window|set_theme",
                                          "webview|set_zoom",
                                          "fs|",
                                          "|",
                                          "x|y",
                                          ""};
  const std::vector<std::string> keys = {"path",  "from",   "to",    "data",     "key", "secret",
                                         "on",    "event",  "id",    "payload",  "url", "directory",
                                         "theme", "factor", "value", "languages"};
  // Makes a value of a random kind, mostly wrong for the argument it ends up in. The numbers cover
  // the signed 32-bit range and doubles close to the largest finite one.
  auto junk_value = [&]() -> json {
    switch (pick(9)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        return static_cast<long long>(rng()) - (1LL << 31);
      case 3:
        return 1e308 * (pick(2) ? 1 : -1);
      case 4:
        return std::string(pick(20000), 'a');
      case 5:
        return "/tmp/../../etc/passwd";
      case 6:
        return json::array({1, "x", nullptr});
      case 7:
        return json::object({{"nested", json::array()}});
      default:
        return "quillet://" + std::to_string(rng());
    }
  };
  // Broken or unexpected messages sent as they are. \xc3\x28 is invalid UTF-8, since the byte
  // after \xc3 is not a continuation byte; the last entry has the right key but a list as its
  // arguments.
  const std::vector<std::string> raw = {"",
                                        "{",
                                        "[]",
                                        "null",
                                        "\"text\"",
                                        "{\"key\":1}",
                                        "\xff\xfe",
                                        "{\"key\":\"k3y\",\"cmd\":\"\xc3\x28\"}",
                                        "{\"key\":\"k3y\",\"cmd\":7}",
                                        "{\"key\":\"k3y\",\"cmd\":\"fs|exists\",\"args\":[1]}"};
  // Nesting and sizes around the limits, written as text: a value that deep could not even be
  // built and dumped by the test itself.
  auto deep_text = [&] {
    // The first depth just fits, as the message and args add two levels; the others are too deep.
    static const std::size_t kDepths[] = {kMaxJsonDepth - 2, kMaxJsonDepth, 1000, 100000};
    const std::size_t depth = kDepths[pick(4)];
    const bool objects = pick(2) == 0;
    std::string inner;
    for (std::size_t d = 0; d < depth; ++d) inner += objects ? "{\"a\":" : "[";
    // The innermost value is a number or a string of brackets, which must not count as nesting.
    // The longer string also pushes the message past the main-thread size.
    inner += pick(2)
                 ? "1"
                 : "\"" +
                       std::string(pick(2) ? 10 : BridgeDispatcher::kMainThreadMessageBytes, '[') +
                       "\"";
    for (std::size_t d = 0; d < depth; ++d) inner += objects ? "}" : "]";
    return std::string("{\"key\":\"") + kKey + "\",\"cmd\":\"" + names[pick(names.size())] +
           "\",\"args\":{\"path\":" + inner + "}}";
  };
  int answered = 0;
  for (int i = 0; i < runs; ++i) {
    std::string message;
    // One message in seven is raw text and about one in 28 is deeply nested; the rest are built as
    // JSON objects, which reach further into the argument checks.
    if (i % 7 == 0) {
      message = raw[pick(raw.size())];
    } else if (i % 7 == 1 && pick(4) == 0) {
      message = deep_text();
    } else {
      json args = json::object();
      // Zero to three arguments; a key picked twice keeps only one value.
      for (std::size_t k = pick(4); k > 0; --k) args[keys[pick(keys.size())]] = junk_value();
      // One time in ten args is a junk value, often no object at all.
      json m = {{"cmd", names[pick(names.size())]}, {"args", pick(10) ? args : junk_value()}};
      // About one message in twenty lacks the key and must be refused before anything else.
      if (pick(20)) m["key"] = kKey;
      message = dump_json(m);
    }
    int count = 0;
    // The empty label is no window of the app, so its calls must be answered too, with a refusal.
    const std::string window = std::vector<std::string>{"main", "quick", "preview", ""}[pick(4)];
    dispatcher->handle(window, message, Reply([&](const std::string& text) {
                         ++count;
                         json answer = json::parse(text);
                         // A failed ASSERT leaves only this function, not the test; the count was
                         // raised before it and stays right.
                         ASSERT_TRUE(answer.contains("ok"));
                       }));
    EXPECT_EQ(count, 1) << message.substr(0, 200);
    answered += count;
  }
  // The total matches only if no message was left without an answer.
  EXPECT_EQ(answered, runs);
  // None of it wrote outside the scopes.
  EXPECT_FALSE(fs::exists("/tmp/quillet-bridge-escape"));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A picture of gigabytes is never read into a page: both ways of reading an attachment refuse a
// file past the bound (a sparse file stands in for it), and a small one still reads.
TEST_F(BridgeTest, AnAttachmentPastTheShownBoundIsRefusedBothWays) {
  const fs::path huge = fs::path(notes()) / ".files/huge.png";
  std::ofstream(huge) << "\x89PNG";
  // Sets the length without writing data, so the file takes almost no disk space. One byte over is
  // the smallest size that must be refused.
  fs::resize_file(huge, notes::kMaxShownAttachmentBytes + 1);
  const auto refused = ops->open_for_reading("main", ".files/huge.png");
  // A refused open gives no descriptor, so there is nothing to close here.
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.refusal, shell::ShellOperations::OpenedFile::Refusal::TooLarge);
  EXPECT_EQ(refused.error, notes::kAttachmentTooLarge);
  EXPECT_EQ(invoke("main", "attachments|read", {{"path", ".files/huge.png"}}),
            json({{"ok", false}, {"error", notes::kAttachmentTooLarge}}));

  // The four bytes written by SetUp. A successful open hands the descriptor to the caller, so the
  // test has to close it.
  const auto small = ops->open_for_reading("preview", ".files/pic.png");
  ASSERT_GE(small.fd, 0) << small.error;
  EXPECT_EQ(small.size, 4u);
  ::close(small.fd);
}

}  // namespace
}  // namespace quillet
