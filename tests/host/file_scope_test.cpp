/*
 * Tests which paths FileScope lets through and what they resolve to, using real folders and
 * symlinks because the answer depends on what is on disk. Two smaller tests cover the comparison
 * by whole path components and the URLs that navigation may reach.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/bridge/file_scope.h"

namespace quillet::shell {
namespace {

namespace fs = std::filesystem;

// A throwaway folder: <tmp>/Documents/Quillet (the scope), its look-alike Quillet2, and a
// folder outside with a secret.
class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillet-scope-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved paths are compared as text, so any symlink in the temporary path itself has to be
    // gone from base first.
    base = fs::canonical(pattern);
    notes = base / "Documents/Quillet";
    fs::create_directories(notes / ".files");
    fs::create_directories(notes / "Group");
    fs::create_directories(base / "Documents/Quillet2");
    fs::create_directories(base / "outside");
    std::ofstream(base / "outside/secret.txt") << "x";
    std::ofstream(notes / "Group/a.md") << "a";
    // One link leads out of the scope, one stays inside it, and one points outside to a file that
    // does not exist.
    fs::create_symlink(base / "outside", notes / "escape");
    fs::create_symlink(notes / "Group", notes / "alias");
    fs::create_symlink(base / "outside/missing.txt", notes / "dangling.md");
  }
  // remove_all deletes the symlinks themselves and does not follow them.
  void TearDown() override { fs::remove_all(base); }

  fs::path base, notes;
};

TEST_F(ScopeTest, AllowsPathsInsideAndRefusesEscapes) {
  FileScope scope({notes.string()});
  const std::string n = notes.string();
  struct Case {
    std::string path;
    bool ok;
    std::string resolved;  // when ok
  };
  // A path need not exist to be allowed, as new.md and .trash/x.md show. Two dots are refused even
  // where they would lead back inside, as in Group/../a.md. The explicit length 4 in the last row
  // keeps the null byte in the string, which would otherwise end at /a.
  const Case cases[] = {
      {n, true, n},
      {n + "/Group/a.md", true, n + "/Group/a.md"},
      {n + "/Group/new.md", true, n + "/Group/new.md"},
      {n + "/.trash/x.md", true, n + "/.trash/x.md"},
      {n + "//Group/./a.md", true, n + "/Group/a.md"},
      {n + "/alias/a.md", true, n + "/Group/a.md"},  // a symlink that stays inside
      {n + "/../Quillet2/x.md", false, ""},
      {n + "/Group/../a.md", false, ""},
      {base.string() + "/Documents/Quillet2/x.md", false, ""},  // prefix look-alike
      {n + "2", false, ""},
      {n + "/escape/secret.txt", false, ""},  // symlink out of the scope
      {n + "/escape/new.txt", false, ""},
      {n + "/dangling.md", false, ""},  // writing would create a file outside
      {"Group/a.md", false, ""},
      {"", false, ""},
      {"/etc/passwd", false, ""},
      {n + std::string("/a\0b", 4), false, ""},
  };
  for (const auto& c : cases) {
    auto r = scope.resolve(c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path << " " << r.error;
    if (c.ok) {
      EXPECT_EQ(r.value, c.resolved) << c.path;
    }
  }
}

TEST_F(ScopeTest, RootsAreComparedByTheirRealPath) {
  // The documents folder itself reached through a symlink: the scope still holds.
  fs::create_symlink(base / "Documents", base / "Docs");
  // The root is given by its symlinked name and has to cover both that name and the real one.
  FileScope scope({(base / "Docs/Quillet").string()});
  EXPECT_TRUE(scope.resolve((notes / "Group/a.md").string()).ok);
  EXPECT_TRUE(scope.resolve((base / "Docs/Quillet/Group/a.md").string()).ok);
  EXPECT_FALSE(scope.resolve((base / "Docs/Quillet2/x").string()).ok);
}

TEST(IsSameOrInside, ComparesWholeComponents) {
  EXPECT_TRUE(is_same_or_inside("/a/b", "/a/b"));
  EXPECT_TRUE(is_same_or_inside("/a/b/c", "/a/b"));
  // As plain text /a/b2 begins with /a/b, yet it is a sibling, so a bare prefix test would let it
  // in.
  EXPECT_FALSE(is_same_or_inside("/a/b2", "/a/b"));
  EXPECT_FALSE(is_same_or_inside("/a", "/a/b"));
  EXPECT_FALSE(is_same_or_inside("/a/b", ""));
}

TEST(Navigation, StaysWithinTheAppOrigin) {
  for (const char* ok : {"app://localhost/index.html", "app://localhost/index.html?quick",
                         "app://localhost", "app://localhost/#x"}) {
    EXPECT_TRUE(is_navigation_allowed(ok)) << ok;
  }
  // In the second and third entries the allowed text is only the start: the host goes on as
  // localhost.evil.org, or localhost is a user name before the host evil.
  for (const char* bad :
       {"https://example.org/", "app://localhost.evil.org/", "app://localhost@evil/",
        "file:///etc/passwd", "about:blank", "data:text/html,x", "app://other/"}) {
    EXPECT_FALSE(is_navigation_allowed(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::shell
