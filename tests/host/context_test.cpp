#include <gtest/gtest.h>

#include "core/bridge/page_script.h"
#include "core/context.h"
#include "core/shared_state.h"

namespace quillet {
namespace {

TEST(Context, PolicyListsTheFiveOriginsInOrderAndNothingElseToConnectTo) {
  const Origins o{"https://rates.test", "https://reports.test", "https://updates.test",
                  "https://sync.test", "https://api.test"};
  const std::string csp = content_security_policy(o);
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
    EXPECT_FALSE(w.visible || w.decorations || w.resizable) << label;
    EXPECT_TRUE(w.always_on_top && w.skip_taskbar) << label;
  }
  EXPECT_EQ(c.window("quick")->page, "/index.html?quick");
  EXPECT_TRUE(c.window("quick")->centered);
  EXPECT_EQ(c.window("preview")->background, "#141416");
  EXPECT_EQ(c.updater.endpoints.at(0).substr(c.updater.endpoints.at(0).size() - 20),
            "/quillet/latest.json");
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"quillet"});
}

TEST(BridgeKey, IsRandomPerLaunchAndOnlyInsideTheScriptsClosure) {
  const std::string a = shell::random_invoke_key(), b = shell::random_invoke_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  const std::string script = shell::bridge_script(a, "quick");
  EXPECT_NE(script.find("const key = \"" + a + "\""), std::string::npos);
  // The key is never put on the page's global object.
  EXPECT_EQ(script.find("window.key"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
}

TEST(SharedStateDeathTest, HoldingTwoAtOnceEndsTheProcess) {
  Shared<int> first(1);
  Shared<std::string> second("x");
  EXPECT_EQ(first.with([](int& v) { return v + 1; }), 2);
  EXPECT_DEATH(first.with([&](int&) { second.with([](std::string&) {}); }), "another one is held");
}

}  // namespace
}  // namespace quillet
