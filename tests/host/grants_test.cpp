/*
 * Holds the table of shell operations and the grant checks to each other. One test walks the table
 * and compares each entry's window bits with is_granted; the other sends near-miss names through a
 * real ShellOperations over a temporary folder and checks that they are refused and leave no file
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/bridge/grants.h"
#include "core/bridge/shell_ops.h"
#include "quiet_shell_host.h"

namespace quillet::shell {
namespace {

namespace fs = std::filesystem;

TEST(Grants, AreReadFromTheOperationsTableAndEveryNameThereHasABody) {
  std::set<std::string_view> names;
  for (const auto& spec : ShellOperations::table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << "twice: " << spec.name;
    EXPECT_NE(spec.body, nullptr) << spec.name;
    EXPECT_NE(spec.name.find('|'), std::string_view::npos) << spec.name;
    EXPECT_NE(spec.windows, 0u) << spec.name << " is granted to no window";
    EXPECT_TRUE(is_shell_operation(spec.name));
    // Each window is one bit of spec.windows: a value of 5 would grant main and preview but not
    // quick.
    const std::pair<const char*, unsigned> windows[] = {{"main", 1}, {"quick", 2}, {"preview", 4}};
    for (const auto& [window, bit] : windows) {
      EXPECT_EQ(is_granted(window, spec.name), (spec.windows & bit) != 0)
          << window << " " << spec.name;
    }
    EXPECT_FALSE(is_granted("other", spec.name));
  }
  // A floor on the count, since the loop above would pass on an empty table.
  EXPECT_GE(names.size(), 50u);
}

TEST(Grants, NamesOutsideTheTableAreNeitherGrantedNorRun) {
  char pattern[] = "/tmp/quillet-grants-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path base = pattern;
  Folders f;
  f.home = base.string();
  f.document = (base / "Documents").string();
  f.notes = (base / "Documents/Quillet").string();
  f.app_config = f.app_data = f.app_local_data = f.app_cache = f.app_log = (base / "d").string();
  quillet::testing::QuietShellHost host;
  EventHub hub{[](const std::string&, std::uint64_t, const std::string&) {}};
  ShellOperations ops(AppInfo{"Quillet", "0", "id"}, f, host, hub);

  // Once a name of a known group that no entry names fell through to writing a note.
  for (const char* name : {"notes|write_note", "notes|", "notes|WRITE", "fs|write", "app|",
                           "window|close", "updater|", "|"}) {
    EXPECT_FALSE(is_shell_operation(name)) << name;
    EXPECT_FALSE(is_granted("main", name)) << name;
    // The arguments would suit a real write, so a name that fell through could leave Plan.md or x
    // in the notes folder, where the checks after the loop look.
    auto out = ops.call("main", name, {{"id", "Plan"}, {"text", "x"}, {"path", f.notes + "/x"}});
    EXPECT_EQ(out.error, std::string("Command ") + name + " not found");
  }
  EXPECT_FALSE(fs::exists(base / "Documents/Quillet/Plan.md"));
  EXPECT_FALSE(fs::exists(base / "Documents/Quillet/x"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace quillet::shell
