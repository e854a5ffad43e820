/*
 * Checks two helpers for large messages: one reads the command name from the start of a message
 * that may be cut off, the other is a gate that lets one caller through at a time. The gate hands
 * its holder a token and passes on to the next waiter once the last copy of that token is gone.
 * Waiters are resumed through a callback, which the test collects and runs by hand to see what
 * happens before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bridge/large_bodies.h"

namespace quillet {
namespace {

TEST(LeadingCommand, ReadsTheTopLevelCommandFromTheStartOfAMessage) {
  const struct {
    std::string text;
    std::optional<std::string> command;
  } cases[] = {
      {R"({"key":"k","cmd":"notes|write","args":{"text":"cut off here)", "notes|write"},
      {R"({"key":"k","cmd":"fs|write_text_file")", "fs|write_text_file"},
      {R"({ "key" : "k" , "cmd" : "fs\u007cread_file" })", "fs|read_file"},
      {R"({"key":"k","cmd":"scan_notes","args":{}})", "scan_notes"},
      {R"({"key":"k","args":{"cmd":"notes|write","text":"x"},"cmd":"store_set"})", "store_set"},
      {R"({"key":"k","args":{"cmd":"notes|write","text":"cut off)", std::nullopt},
      {R"({"key":"k","cmd":"notes|wr)", std::nullopt},  // the name itself cut off
      {R"({"key":"k","cmd":5})", std::nullopt},
      {R"([{"cmd":"notes|write"}])", std::nullopt},
      {R"("cmd")", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leading_command(c.text), c.command);
  }
}

// Resumes waiters when the test says so, as the main loop would.
struct Resumer {
  std::vector<std::function<void()>> posted;
  OneAtATime::Resume resume() {
    return [this](std::function<void()> f) { posted.push_back(std::move(f)); };
  }
  void run() {
    // Moved out first, so that a callback which posts another one adds to the next run and does
    // not disturb this loop.
    auto now = std::move(posted);
    posted.clear();
    for (auto& f : now) f();
  }
};

TEST(OneAtATime, HoldsOneAtATimeAndHandsThePassOnInOrder) {
  // Declared before the gate because the resume callback keeps a pointer to it.
  Resumer loop;
  OneAtATime gate(loop.resume());
  std::vector<OneAtATime::Token> held(3);
  std::vector<int> went;
  // The gate is free, so the first callback runs inside enter and the other two are queued. Each
  // stores its token, since letting it go would release the pass on return.
  for (int i = 0; i < 3; ++i)
    gate.enter([&, i](OneAtATime::Token t) {
      EXPECT_TRUE(t) << "a held pass tests true: its holder must not ask for it again";
      went.push_back(i);
      held[i] = std::move(t);
    });
  EXPECT_EQ(went, std::vector<int>{0});
  EXPECT_EQ(gate.waiting(), 2u);
  OneAtATime::Token copy = held[0];
  held[0].reset();
  loop.run();
  EXPECT_EQ(went, std::vector<int>{0}) << "a copy still holds the pass";
  copy.reset();
  EXPECT_EQ(went, std::vector<int>{0}) << "the next waiter runs where the loop runs it";
  loop.run();
  EXPECT_EQ(went, (std::vector<int>{0, 1}));
  held[1].reset();
  loop.run();
  EXPECT_EQ(went, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(gate.busy());
  held[2].reset();
  loop.run();
  EXPECT_FALSE(gate.busy());
  // Free again: the next one goes at once.
  gate.enter([&](OneAtATime::Token) { went.push_back(3); });
  EXPECT_EQ(went, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(gate.busy()) << "a token dropped at once frees the pass";
}

}  // namespace
}  // namespace quillet
