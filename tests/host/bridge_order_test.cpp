/*
 * Pins the order in which the dispatcher answers calls when some answers come late. Fake command
 * bodies keep the answer functions so a test decides when to call them, and fake task runners run
 * work at once or hold it until told. Each answer is appended to a list as "command value", and
 * the tests compare that list. The first group covers main-thread calls queued behind a late
 * answer; the last two tests cover work held back on the file runner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/bridge_dispatch.h"
#include "core/bridge/event_hub.h"
#include "core/bridge/shell_ops.h"
#include "quiet_shell_host.h"

namespace quillet {
namespace {

// Runs the task before run() returns, so no thread is involved and the order of answers is the
// same on each run.
class InlineTasks : public TaskRunner {
 public:
  void run(std::function<void()> task) override { task(); }
};

// place_window waits for the test to answer it; the other commands answer at once.
class WaitingBodies : public CommandBodies {
 public:
  std::vector<AnswerLater> held;
  std::function<AnswerLater()> kept;  // the whole answer_later of a call, kept past its body
  // The fields of place choose the behaviour. With "now" or "keep" the returned value is the
  // answer. Otherwise answer_later() is called inside the body, which makes the dispatcher ignore
  // the returned failure and wait for the held function.
  Outcome place_window(const Call& call, const json& place) override {
    if (place.contains("now")) return success("placed at once");
    if (place.contains("keep")) {
      kept = call.answer_later;
      return success("answered by the body");
    }
    held.push_back(call.answer_later());
    if (place.contains("twice")) held.push_back(call.answer_later());
    return failure("dropped: the answer comes later");
  }
  Outcome window_frame(const Call&) override { return success("frame"); }
  Outcome voice_cancel(const Call&) override { return success("cancelled"); }
};

// Holds what is handed to it until the test runs it.
class HeldTasks : public TaskRunner {
 public:
  std::vector<std::function<void()>> held;
  void run(std::function<void()> task) override { held.push_back(std::move(task)); }
  void run_all() {
    // The list is taken out before the tasks run, so a task that posts another one does not change
    // the vector being walked; the new task waits for the next run_all().
    auto tasks = std::move(held);
    held.clear();
    for (auto& task : tasks) task();
  }
};

// Adds a small store in memory. A key that was never set reads as null, and setting without a
// value changes nothing.
class StoreBodies : public WaitingBodies {
 public:
  std::map<std::string, std::string> values;
  Outcome store_get(const Call&, const std::string& key, bool) override {
    auto it = values.find(key);
    return it == values.end() ? success(nullptr) : success(it->second);
  }
  Outcome store_set(const Call&, const std::string& key, const std::optional<std::string>& value,
                    bool) override {
    if (value) values[key] = *value;
    return success(nullptr);
  }
  // Answers with the number of stored values, so the result itself shows which writes ran before
  // the scan.
  Outcome scan_notes(const Call&) override { return success(values.size()); }
};

class BridgeOrder : public ::testing::Test {
 protected:
  quillet::testing::QuietShellHost host;
  // Deliveries go nowhere: these tests look only at answers.
  shell::EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  shell::ShellOperations ops{shell::AppInfo{"Quillet", "0.6.0", "com.orvane.quillet"},
                             shell::Folders{}, host, hub};
  InlineTasks tasks;
  WaitingBodies bodies;
  // Declared after everything it refers to, since members are built in order of declaration. The
  // same inline runner serves as task and file runner here, so nothing but a late answer can delay
  // a call.
  BridgeDispatcher dispatcher{"key", bodies, ops, tasks, tasks};
  std::vector<std::string> answers;

  // Sends a call with the right key and records its answer. An error is recorded in the same form
  // as a value, so an unexpected failure shows up in the compared list.
  void invoke(const std::string& cmd, json args = json::object()) {
    const std::string message =
        dump_json({{"key", "key"}, {"cmd", cmd}, {"args", std::move(args)}});
    dispatcher.handle(
        "main", message, Reply([this, cmd](const std::string& text) {
          const json answer = json::parse(text);
          answers.push_back(cmd + " " +
                            dump_json(answer["ok"] ? answer["value"] : answer["error"]));
        }));
  }
};

// Has none of the fields that WaitingBodies looks for, so the call is parked in held until the
// test answers it.
const json kWait = {{"place", {{"kind", "side"}}}};
const json kNow = {{"place", {{"now", true}}}};

TEST_F(BridgeOrder, MainThreadCallsWaitBehindACallThatAnswersLater) {
  invoke("place_window", kWait);
  invoke("window_frame");
  invoke("app|version");
  invoke("voice_cancel");  // a task: not the main thread's turn to keep
  EXPECT_EQ(answers, (std::vector<std::string>{R"(voice_cancel "cancelled")"}));
  // Counts the two calls queued behind place_window, not place_window itself.
  EXPECT_EQ(dispatcher.waiting(), 2u);

  ASSERT_EQ(bodies.held.size(), 1u);
  // The queue is emptied inside this call: both waiting commands have been answered, in the order
  // sent, by the time it returns.
  bodies.held[0](success("placed"));
  EXPECT_EQ(answers,
            (std::vector<std::string>{R"(voice_cancel "cancelled")", R"(place_window "placed")",
                                      R"(window_frame "frame")", R"(app|version "0.6.0")"}));
  EXPECT_EQ(dispatcher.waiting(), 0u);
}

TEST_F(BridgeOrder, AWaitingCallThatWaitsAgainHoldsTheRest) {
  invoke("place_window", kWait);
  invoke("place_window", kWait);
  invoke("place_window", kNow);
  // Answering the first call starts the second, which parks again. The third could answer at once
  // but must stay behind it, so only one answer is out.
  bodies.held[0](success(1));
  ASSERT_EQ(bodies.held.size(), 2u);
  EXPECT_EQ(answers, (std::vector<std::string>{"place_window 1"}));
  bodies.held[1](success(2));
  EXPECT_EQ(answers, (std::vector<std::string>{"place_window 1", "place_window 2",
                                               R"(place_window "placed at once")"}));
}

TEST_F(BridgeOrder, AnAnswerDroppedUnansweredStillFreesTheQueue) {
  invoke("place_window", kWait);
  invoke("window_frame");
  // Destroys the last copy of the answer function. That counts as an answer, kNoAnswer, and lets
  // window_frame run; otherwise a body that forgot its answer would block the queue for good.
  bodies.held.clear();
  EXPECT_EQ(answers,
            (std::vector<std::string>{std::string("place_window \"") + Reply::kNoAnswer + "\"",
                                      R"(window_frame "frame")"}));
  // A second answer of the same call is dropped.
  invoke("place_window", kWait);
  bodies.held[0](success(1));
  bodies.held[0](success(2));
  EXPECT_EQ(answers.back(), "place_window 1");
  EXPECT_EQ(answers.size(), 3u);
}

TEST_F(BridgeOrder, AnAnswerFunctionTakenAfterTheBodyReturnedAnswersNothing) {
  invoke("place_window", {{"place", {{"keep", true}}}});
  invoke("window_frame");
  ASSERT_TRUE(bodies.kept);
  // The body has already answered by returning, so this function must neither send a second answer
  // nor leave a call waiting. The version call after it would get stuck if it did.
  AnswerLater late = bodies.kept();
  late(success("too late"));
  invoke("app|version");
  EXPECT_EQ(answers,
            (std::vector<std::string>{R"(place_window "answered by the body")",
                                      R"(window_frame "frame")", R"(app|version "0.6.0")"}));
  EXPECT_EQ(dispatcher.waiting(), 0u);
}

// Both functions belong to one call, and the first one used wins, whichever was taken first. Here
// the second one answers, and the later "again" is dropped.
TEST_F(BridgeOrder, TakingTheAnswerFunctionTwiceGivesOneAnswer) {
  invoke("place_window", {{"place", {{"twice", true}}}});
  invoke("window_frame");
  ASSERT_EQ(bodies.held.size(), 2u);
  bodies.held[1](success("placed"));
  bodies.held[0](success("again"));
  EXPECT_EQ(answers,
            (std::vector<std::string>{R"(place_window "placed")", R"(window_frame "frame")"}));
}

// Stored values go through the keyring, which may take a while over D-Bus: they are read and
// written on the file thread in the order asked, and a main-thread call meanwhile answers at once.
TEST(BridgeStoredValues, AreReadAndWrittenOffTheMainThreadInTheOrderAsked) {
  quillet::testing::QuietShellHost host;
  shell::EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  shell::ShellOperations ops{shell::AppInfo{"Quillet", "0.6.0", "com.orvane.quillet"},
                             shell::Folders{}, host, hub};
  InlineTasks tasks;
  // Separate from the inline runner, so work meant for the file thread stands still while
  // main-thread calls go on.
  HeldTasks files;
  StoreBodies bodies;
  BridgeDispatcher dispatcher{"key", bodies, ops, tasks, files};
  std::vector<std::string> answers;
  auto invoke = [&](const std::string& cmd, json args) {
    dispatcher.handle(
        "main", dump_json({{"key", "key"}, {"cmd", cmd}, {"args", std::move(args)}}),
        Reply([&answers, cmd](const std::string& text) {
          const json answer = json::parse(text);
          answers.push_back(cmd + " " +
                            dump_json(answer["ok"] ? answer["value"] : answer["error"]));
        }));
  };
  invoke("store_set", {{"key", "sync-session"}, {"value", "s1"}, {"secret", true}});
  invoke("store_get", {{"key", "sync-session"}, {"secret", true}});
  invoke("window_frame", json::object());
  // Sent last but answered first: the two store calls are still held and have not touched the
  // values.
  EXPECT_EQ(answers, (std::vector<std::string>{"window_frame \"frame\""}));
  ASSERT_EQ(files.held.size(), 2u);
  // Running in the order held, the write comes before the read, so the read gives "s1" and not
  // null.
  files.run_all();
  EXPECT_EQ(answers, (std::vector<std::string>{"window_frame \"frame\"", "store_set null",
                                               "store_get \"s1\""}));
}

// The scan reads the notes folder on the file thread, so it never holds the windows and always
// sees the writes asked for before it.
TEST(BridgeNotesScan, RunsOnTheFileThreadAfterTheWritesAskedBeforeIt) {
  quillet::testing::QuietShellHost host;
  shell::EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  shell::ShellOperations ops{shell::AppInfo{"Quillet", "0.6.0", "com.orvane.quillet"},
                             shell::Folders{}, host, hub};
  InlineTasks tasks;
  HeldTasks files;
  StoreBodies bodies;
  BridgeDispatcher dispatcher{"key", bodies, ops, tasks, files};
  std::vector<std::string> answers;
  auto invoke = [&](const std::string& cmd, json args) {
    dispatcher.handle("main",
                      dump_json({{"key", "key"}, {"cmd", cmd}, {"args", std::move(args)}}),
                      Reply([&answers, cmd](const std::string& text) {
                        const json answer = json::parse(text);
                        answers.push_back(cmd + " " +
                                          dump_json(answer["ok"] ? answer["value"] : "failed"));
                      }));
  };
  invoke("notes|write", {{"id", "Inbox"}, {"text", "x"}});
  invoke("store_set", {{"key", "k"}, {"value", "v"}, {"secret", false}});
  invoke("scan_notes", json::object());
  invoke("window_frame", json::object());
  EXPECT_EQ(answers, (std::vector<std::string>{"window_frame \"frame\""}));
  // The note write, the store write and the scan share one queue; only window_frame went past it.
  ASSERT_EQ(files.held.size(), 3u);
  files.run_all();
  ASSERT_EQ(answers.size(), 4u);
  // Only the command name is compared: the place of the note write in the order matters here, not
  // its result.
  EXPECT_TRUE(answers[1].starts_with("notes|write ")) << answers[1];
  EXPECT_EQ(answers[2], "store_set null");
  // The 1 is the value stored just before. A scan that ran ahead of store_set would have answered
  // 0.
  EXPECT_EQ(answers[3], "scan_notes 1");
}

}  // namespace
}  // namespace quillet
