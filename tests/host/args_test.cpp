/*
 * Checks which JSON values ArgReader accepts for each kind of argument, and the exact text of its
 * refusals. The table at the end feeds one Case at a time to the parameterised test, which parses
 * the JSON, reads key "k" through read() and compares both the verdict and the message. Two
 * further tests cover the reader's state across several reads, and arguments that are not a JSON
 * object.
 */
#include <gtest/gtest.h>

#include "core/args.h"

namespace quillet {
namespace {

// Fits only a reader made for "cmd" and asked for "k"; a test that reads another key has to spell
// out its whole message.
const std::string kPrefix = "invalid args `k` for command `cmd`: ";

struct Case {
  const char* kind;
  const char* args;  // JSON object
  bool accepted;
  // Left "" in accepted cases, where it is not compared.
  const char* refusal;  // the reason after the prefix, when refused
};

class ArgKinds : public ::testing::TestWithParam<Case> {};

// Only whether the read succeeded matters, so the value is dropped and "" stands for success. An
// empty string or a false still counts as read. A misspelt kind gives nothing, which fails any
// case marked accepted.
std::optional<std::string> read(const std::string& kind, ArgReader& r) {
  if (kind == "text") return r.text("k") ? std::optional<std::string>("") : std::nullopt;
  if (kind == "boolean") return r.boolean("k") ? std::optional<std::string>("") : std::nullopt;
  if (kind == "optional")
    return r.optional_text("k") ? std::optional<std::string>("") : std::nullopt;
  if (kind == "whole") return r.whole_number("k") ? std::optional<std::string>("") : std::nullopt;
  if (kind == "list") return r.text_list("k") ? std::optional<std::string>("") : std::nullopt;
  if (kind == "record") return r.record("k") ? std::optional<std::string>("") : std::nullopt;
  return std::nullopt;
}

TEST_P(ArgKinds, AcceptOrRefuseWithTheExactText) {
  const Case& c = GetParam();
  const json args = json::parse(c.args);
  ArgReader r("cmd", args);
  const bool ok = read(c.kind, r).has_value();
  EXPECT_EQ(ok, c.accepted) << c.kind << " " << c.args;
  if (!c.accepted) {
    EXPECT_EQ(r.refusal(), kPrefix + c.refusal);
  }
}

// The whole-number cases sit on both sides of the 32-bit unsigned range: 4294967295 is 2^32 - 1
// and passes, one more is refused. The key "K" shows that lookup is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgKinds,
    ::testing::Values(
        Case{"text", R"({"k":"x"})", true, ""}, Case{"text", R"({"k":""})", true, ""},
        Case{"text", R"({})", false, "command cmd missing required key k"},
        Case{"text", R"({"k":5})", false, "expected a string, got an integer"},
        Case{"text", R"({"k":null})", false, "expected a string, got null"},
        Case{"boolean", R"({"k":true})", true, ""}, Case{"boolean", R"({"k":false})", true, ""},
        Case{"boolean", R"({"k":1})", false, "expected a boolean, got an integer"},
        Case{"boolean", R"({"k":"true"})", false, "expected a boolean, got a string"},
        Case{"boolean", R"({"K":true})", false, "command cmd missing required key k"},
        Case{"optional", R"({})", true, ""}, Case{"optional", R"({"k":null})", true, ""},
        Case{"optional", R"({"k":"v"})", true, ""},
        Case{"optional", R"({"k":false})", false, "expected a string or null, got a boolean"},
        Case{"whole", R"({"k":0})", true, ""}, Case{"whole", R"({"k":4294967295})", true, ""},
        Case{"whole", R"({"k":4294967296})", false,
             "expected a whole number from 0 to 4294967295, got 4294967296"},
        Case{"whole", R"({"k":-1})", false, "expected a whole number from 0 to 4294967295, got -1"},
        Case{"whole", R"({"k":3.5})", false, "expected a whole number, got a fraction"},
        Case{"whole", R"({"k":"3"})", false, "expected a whole number, got a string"},
        Case{"list", R"({"k":[]})", true, ""}, Case{"list", R"({"k":["a","b"]})", true, ""},
        Case{"list", R"({"k":["a",1]})", false,
             "expected a list of strings with each item a string, got an integer"},
        Case{"list", R"({"k":"a"})", false, "expected a list of strings, got a string"},
        Case{"record", R"({"k":{}})", true, ""},
        Case{"record", R"({"k":[1]})", false, "expected an object, got a list"}));

// A refusal is final for the reader: the later read of "b" fails too, and refusal() still names
// "a", the first argument that went wrong.
TEST(ArgReader, StopsAtTheFirstRefusalAndReadsNothingAfter) {
  const json args = json::parse(R"({"a":1,"b":"fine"})");
  ArgReader r("cmd", args);
  EXPECT_FALSE(r.text("a"));
  EXPECT_FALSE(r.text("b"));  // present and valid, but reading already ended
  EXPECT_EQ(r.refusal(), "invalid args `a` for command `cmd`: expected a string, got an integer");
}

// A list, a string, null and a number each give the missing-key refusal, not a complaint about
// their own type.
TEST(ArgReader, ArgumentsThatAreNoObjectHoldNoKeys) {
  for (const char* text : {"[1,2]", "\"k\"", "null", "7"}) {
    const json args = json::parse(text);
    ArgReader r("cmd", args);
    EXPECT_FALSE(r.boolean("k")) << text;
    EXPECT_EQ(r.refusal(), kPrefix + "command cmd missing required key k") << text;
  }
}

}  // namespace
}  // namespace quillet
