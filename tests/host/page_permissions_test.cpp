/*
 * Runs grants_page_permission over a table of permission kinds and page addresses, comparing each
 * answer with the expected one.
 */
#include "core/bridge/page_permissions.h"

#include <gtest/gtest.h>

namespace quillet::shell {
namespace {

struct Case {
  PagePermission kind;
  const char* uri;
  bool granted;
};

TEST(PagePermissions, OnlyTheClipboardAndOnlyForTheAppsOwnPages) {
  const Case cases[] = {
      {PagePermission::kClipboard, "app://localhost/index.html", true},
      {PagePermission::kClipboard, "app://localhost/index.html?quick", true},
      {PagePermission::kClipboard, "app://localhost", true},
      {PagePermission::kClipboard, "app://localhost.evil/index.html", false},
      {PagePermission::kClipboard, "app://localhost@evil/", false},
      {PagePermission::kClipboard, "https://example.com/", false},
      {PagePermission::kClipboard, "", false},
      {PagePermission::kOther, "app://localhost/index.html", false},
      {PagePermission::kOther, "https://example.com/", false},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the later ones.
    EXPECT_EQ(grants_page_permission(c.kind, c.uri), c.granted) << c.uri;
  }
}

}  // namespace
}  // namespace quillet::shell
