/*
 * Checks the settings the app starts from (content policy, windows, updater and services), how
 * overrides replace parts of them, the script that carries the bridge key, and the rule against
 * holding two shared values at once. The override tests pass a lookup function that answers null
 * for a name that is not set. Their results are compared with literal values or with a freshly
 * generated context, which serves as the baseline.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/bridge/page_script.h"
#include "core/context.h"
#include "core/shared_state.h"

namespace quillet {
namespace {

TEST(Context, PolicyListsTheFiveOriginsInOrderAndNothingElseToConnectTo) {
  const Origins o{"https://rates.test", "https://reports.test", "https://updates.test",
                  "https://sync.test", "https://api.test"};
  const std::string csp = content_security_policy(o);
  // The closing semicolon is part of the match: it proves that no further source follows the fifth
  // origin.
  EXPECT_NE(
      csp.find("connect-src 'self' https://rates.test https://reports.test https://updates.test "
               "https://sync.test https://api.test;"),
      std::string::npos)
      << csp;
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(csp.find("img-src 'self' app: app://localhost blob: data:;"), std::string::npos);
}

TEST(Context, WindowsDifferFromTheDefaultsAsConfigured) {
  const AppContext c = generated_context();
  EXPECT_EQ(c.version, "0.6.0");
  EXPECT_EQ(c.identifier, "com.orvane.quillet");
  // Stops the test here on a mismatch, since the indexing below would otherwise read past the end.
  ASSERT_EQ(c.windows.size(), 3u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[1].label, "quick");
  EXPECT_EQ(c.windows[2].label, "preview");
  const WindowConfig& main = *c.window("main");
  EXPECT_TRUE(main.visible && main.decorations && main.resizable && !main.always_on_top);
  EXPECT_EQ(main.min_size, (std::pair{420, 300}));
  EXPECT_FALSE(main.shell_handles_drops);
  for (const char* label : {"quick", "preview"}) {
    const WindowConfig& w = *c.window(label);
    // A false result over the OR means that each of the three flags is off.
    EXPECT_FALSE(w.visible || w.decorations || w.resizable) << label;
    EXPECT_TRUE(w.always_on_top && w.skip_taskbar) << label;
  }
  EXPECT_EQ(c.window("quick")->page, "/quick.html");
  EXPECT_TRUE(c.window("quick")->centered);
  EXPECT_EQ(c.window("preview")->background, "#141416");
  // "/quillet/latest.json" is 20 characters long, so only the tail is compared and the host is
  // left open. The endpoint must be at least that long, or the subtraction wraps and substr
  // throws.
  EXPECT_EQ(c.updater.endpoints.at(0).substr(c.updater.endpoints.at(0).size() - 20),
            "/quillet/latest.json");
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"quillet"});
}

TEST(BridgeKey, IsRandomPerLaunchAndOnlyInsideTheScriptsClosure) {
  const std::string a = shell::random_invoke_key(), b = shell::random_invoke_key();
  EXPECT_EQ(a.size(), 64u);
  // A constant key would pass the length check, so two calls are compared.
  EXPECT_NE(a, b);
  const std::string script = shell::bridge_script(a, "quick", "{}");
  EXPECT_NE(script.find("const key = \"" + a + "\""), std::string::npos);
  // The key is never put on the page's global object.
  EXPECT_EQ(script.find("window.key"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
}

TEST(Services, PagesAreToldTheSyncServiceItsKeyAndTheApiBase) {
  AppContext c = generated_context();
  c.origins.sync = "https://sync.test";
  c.origins.api = "https://api.test";
  c.sync_publishable_key = "pk";
  // Compared as text, so key order and spacing count as well as the values. The base is the API
  // origin with "/v1" appended.
  EXPECT_EQ(
      dump_json(page_services(c)),
      R"({"apiBase":"https://api.test/v1","sync":{"publishableKey":"pk","url":"https://sync.test"}})");
  const std::string script = shell::bridge_script("k", "main", dump_json(page_services(c)));
  EXPECT_NE(script.find("services, invoke"), std::string::npos);
}

TEST(Services, TestOverridesReplaceOriginsKeyAndPolicy) {
  AppContext c = generated_context();
  const std::map<std::string, std::string> env{
      {"QUILLET_TEST_SYNC_ORIGIN", "http://127.0.0.1:4100"},
      {"QUILLET_TEST_API_ORIGIN", "http://127.0.0.1:4200"},
      {"QUILLET_TEST_SYNC_KEY", "sb_publishable_x"}};
  // The returned pointer belongs to the string in `env`, so the map has to outlive the call and
  // stay unchanged during it.
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  ASSERT_TRUE(apply_service_overrides(c, lookup));
  EXPECT_EQ(c.origins.sync, "http://127.0.0.1:4100");
  EXPECT_EQ(page_services(c)["apiBase"], "http://127.0.0.1:4200/v1");
  EXPECT_EQ(c.sync_publishable_key, "sb_publishable_x");
  // Finding the new origins here shows that the policy is rebuilt after the override and does not
  // keep the old hosts. The leading space and the semicolon pin them as the last two sources, sync
  // before API.
  EXPECT_NE(c.content_security_policy.find(" http://127.0.0.1:4100 http://127.0.0.1:4200;"),
            std::string::npos)
      << c.content_security_policy;

  AppContext untouched = generated_context();
  // Nothing set counts as success and leaves the context as generated.
  ASSERT_TRUE(apply_service_overrides(untouched, [](const char*) { return nullptr; }));
  EXPECT_EQ(untouched.origins.sync, configured_origins().sync);
  EXPECT_EQ(untouched.content_security_policy, generated_context().content_security_policy);
}

TEST(Services, OnlyPlainHttpOriginsAreTaken) {
  // Both http and https pass, with or without a port, and so does a bracketed IPv6 host.
  for (const char* good : {"http://127.0.0.1:4100", "https://sync.example", "http://[::1]:80"}) {
    EXPECT_TRUE(is_service_origin(good)) << good;
  }
  for (const char* bad : {"", "127.0.0.1:4100", "ftp://x", "http://", "http://x/path", "http://x/",
                          "http://u@x", "http://x?q", "http://x#f", "http://x; script-src *",
                          "http://x 'unsafe-eval'", "javascript:alert(1)"}) {
    EXPECT_FALSE(is_service_origin(bad)) << bad;
  }
  AppContext c = generated_context();
  auto applied = apply_service_overrides(c, [](const char* name) -> const char* {
    return std::string(name) == "QUILLET_TEST_API_ORIGIN" ? "http://x; connect-src *" : nullptr;
  });
  // A refused value is reported as a failure, and the configured origin stays in place.
  EXPECT_FALSE(applied);
  EXPECT_EQ(c.origins.api, configured_origins().api);
}

TEST(Services, TestBuildsPointTheUpdaterAtAnHttpsHostWithItsOwnKeyAndCertificateAuthority) {
  std::map<std::string, std::string> env = {
      {"QUILLET_TEST_UPDATES_ORIGIN", "https://127.0.0.1:4300"},
      {"QUILLET_TEST_UPDATE_PUBKEY", "a2V5"},
      {"QUILLET_TEST_UPDATES_CA", "/tmp/ca.pem"}};
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  AppContext c = generated_context();
  ASSERT_TRUE(apply_service_overrides(c, lookup));
  // The override replaces the whole endpoint list with one entry, the given origin plus the fixed
  // path.
  EXPECT_EQ(c.updater.endpoints,
            std::vector<std::string>{"https://127.0.0.1:4300/quillet/latest.json"});
  EXPECT_EQ(c.updater.public_key, "a2V5");
  EXPECT_EQ(c.updater.extra_ca_file, "/tmp/ca.pem");
  EXPECT_EQ(generated_context().updater.extra_ca_file, "");

  // The lookup captures `env` by reference, so it sees this change. Only the scheme differs from
  // the accepted case: plain http is fine for the other services but refused for updates, and the
  // endpoints stay as generated.
  env["QUILLET_TEST_UPDATES_ORIGIN"] = "http://127.0.0.1:4300";
  AppContext plain = generated_context();
  EXPECT_FALSE(apply_service_overrides(plain, lookup));
  EXPECT_EQ(plain.updater.endpoints, generated_context().updater.endpoints);
}

TEST(SharedStateDeathTest, HoldingTwoAtOnceEndsTheProcess) {
  Shared<int> first(1);
  Shared<std::string> second("x");
  // with() hands back what the function returns: 1 + 1 gives 2, while the stored value stays 1.
  EXPECT_EQ(first.with([](int& v) { return v + 1; }), 2);
  // The two objects are distinct and there is one thread, so the rule is about nesting, not about
  // contention for one lock. EXPECT_DEATH runs the statement in a child process, which lets the
  // test run itself survive, and matches the message on its error output.
  EXPECT_DEATH(first.with([&](int&) { second.with([](std::string&) {}); }), "another one is held");
}

}  // namespace
}  // namespace quillet
