/*
 * Exercises the uninstall from deciding whether the app is installed, through the path guards and
 * the removal, to the helper that deletes again after the app has exited. File tests work in a
 * real temporary home with a folder outside it, so a link leading out has a target where damage
 * would show. run_uninstall gets its paths in a request and reaches the trash and the secrets
 * through callbacks; its result can carry pending work, which finish_pending carries out later.
 * The tests of the wait fork real processes, because they need a process tree the system knows.
 */
#include "core/uninstall/uninstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::uninstall {
namespace {

namespace fs = std::filesystem;

// A throwaway home folder with a folder outside it.
class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillet-uninstall-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved at once, because the code under test answers with resolved paths; if /tmp were a
    // link, comparisons with the plain pattern would fail.
    base = fs::canonical(pattern);
    home = base / "home";
    outside = base / "outside";
    fs::create_directories(home);
    fs::create_directories(outside);
  }
  void TearDown() override {
    // This gives rights back on base alone, not on what lies below it. A test that locks a deeper
    // folder has to unlock it itself, or remove_all cannot empty it.
    fs::permissions(base, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(base);
  }

  static void write(const fs::path& path, const std::string& text = "x") {
    // Missing parents are made on the way, so one call can set up a whole app folder.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::string in_home(const std::string& relative) const { return (home / relative).string(); }

  fs::path base, home, outside;
};

TEST(UninstallPlace, ManifestMustNameTheApp) {
  // The identifier must be a string, equal to the whole name, in an object at the top. The fifth
  // text never closes its object, so it is no JSON at all. The last one is refused for its deep
  // nesting although its identifier is right.
  const struct {
    const char* text;
    bool names;
  } cases[] = {
      {R"({"identifier": "com.orvane.quillet", "version": "1.0.0"})", true},
      {R"({"identifier": "com.orvane.quillet2"})", false},
      {R"({"identifier": 7})", false},
      {R"(["com.orvane.quillet"])", false},
      {R"({"identifier": "com.orvane.quillet")", false},
      {"", false},
      {R"({"identifier": "com.orvane.quillet", "x": [[[[[[[[[[[[1]]]]]]]]]]]]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest_names_app(c.text), c.names) << c.text;
}

TEST_F(UninstallTest, PlaceFromFolderOwnerAndManifest) {
  // When the tests run as root, the row "owned by root" uses owner 1 instead, so that the owner
  // still differs from this user.
  const uid_t me = ::getuid();
  const std::string installed = in_home(".local/share/com.orvane.quillet.app");
  // A folder counts as installed only if it has the app's folder name, a manifest naming the app,
  // this user as owner and a place inside home. The build folder has a good manifest but the wrong
  // name. Another owner or a place outside home makes it SystemWide, where the user's data can go
  // but the app is left alone.
  const struct {
    const char* name;
    std::optional<InstallFolder> folder;
    Place place;
  } cases[] = {
      {"no folder", std::nullopt, Place::NotInstalled},
      {"user install", InstallFolder{installed, me, true}, Place::Installed},
      {"no manifest", InstallFolder{installed, me, false}, Place::NotInstalled},
      {"build folder", InstallFolder{in_home("src/quillet/build"), me, true}, Place::NotInstalled},
      {"look-alike name", InstallFolder{in_home("com.orvane.quillet2"), me, true},
       Place::NotInstalled},
      {"owned by root", InstallFolder{installed, static_cast<uid_t>(me == 0 ? 1 : 0), true},
       Place::SystemWide},
      {"outside home", InstallFolder{"/opt/com.orvane.quillet.app", me, true}, Place::SystemWide},
      {"the home itself", InstallFolder{home.string(), me, true}, Place::NotInstalled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_install(c.folder, home.string(), me), c.place) << c.name;
  }
  // The same word appears as "place" in the JSON of outcome_text, so changing it changes that
  // output too.
  EXPECT_EQ(place_name(Place::SystemWide), "diskImage");
}

TEST_F(UninstallTest, InstallFolderIsReadFromTheResolvedExecutable) {
  const fs::path folder = home / ".local/share/com.orvane.quillet.app";
  write(folder / "quillet");
  write(folder / "install.json", R"({"identifier": "com.orvane.quillet"})");
  fs::create_directories(home / "bin");
  // The app is found through a link in bin, so the folder has to come from the link's target; bin
  // itself holds no manifest.
  fs::create_symlink(folder / "quillet", home / "bin/quillet");

  const auto read = read_install_folder((home / "bin/quillet").string());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->path, folder.string());
  EXPECT_TRUE(read->manifest_names_app);
  EXPECT_EQ(classify_install(read, home.string(), ::getuid()), Place::Installed);

  // A manifest that is a link is not read: it could name any file.
  fs::remove(folder / "install.json");
  write(outside / "install.json", R"({"identifier": "com.orvane.quillet"})");
  fs::create_symlink(outside / "install.json", folder / "install.json");
  // The linked manifest holds the right identifier, so the answer can be false only because the
  // link was not followed.
  EXPECT_FALSE(read_install_folder((folder / "quillet").string())->manifest_names_app);
}

TEST(UninstallHome, HomeIsAbsoluteAndNeverRoot) {
  // The environment's value is tried first, then the account's. Either is passed over when it is
  // missing, empty, relative or nothing but slashes, and trailing slashes are cut from a good one.
  // If both fail there is no home at all, rather than "/", under which every absolute path would
  // lie.
  const struct {
    const char* env;
    const char* account;
    std::optional<std::string> home;
  } cases[] = {
      {"/home/ann", "/home/other", "/home/ann"},
      {"/home/ann/", nullptr, "/home/ann"},
      {"", "/home/ann", "/home/ann"},
      {nullptr, "/home/ann", "/home/ann"},
      {"/", "/home/ann", "/home/ann"},
      {"relative/home", "/home/ann", "/home/ann"},
      {"/", "/", std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {"///", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(home_folder(c.env, c.account), c.home)
        << (c.env ? c.env : "(unset)") << " / " << (c.account ? c.account : "(none)");
  }
}

TEST(UninstallPaths, DataPathsInEveryBaseFolderInOrder) {
  // The order is part of the result: the list of paths that were not removed follows the order of
  // the data paths.
  EXPECT_EQ(data_paths({"/h/.config", "/h/.local/share", "/h/.cache", "/h/.local/state"}),
            (std::vector<std::string>{
                "/h/.config/com.orvane.quillet", "/h/.local/share/com.orvane.quillet",
                "/h/.cache/com.orvane.quillet", "/h/.local/state/com.orvane.quillet"}));
}

TEST_F(UninstallTest, ExportPathsAreTheDesktopEntryAndEveryIconSize) {
  // The folder name holds glob characters. A search that put it unescaped into a pattern would
  // read "[t]" as a plain "t", look for a name beginning with "data" and find no icon.
  const fs::path data = home / "da[t]a*";
  write(data / "icons/hicolor/128x128/apps/com.orvane.quillet.png");
  write(data / "icons/hicolor/scalable/apps/com.orvane.quillet.svg");
  write(data / "icons/hicolor/128x128/apps/com.orvane.quillet2.png");
  write(data / "icons/hicolor/128x128/apps/other.png");
  auto paths = export_paths(data.string());
  // The desktop entry must come first, so only the icons behind it are sorted; they come in
  // whatever order the folders are read.
  std::sort(paths.begin() + 1, paths.end());
  // The desktop entry is listed although it was never written, so its path is given without a look
  // at the disk. The icon of "quillet2" shows that the name must match up to the extension.
  EXPECT_EQ(paths, (std::vector<std::string>{
                       (data / "applications/com.orvane.quillet.desktop").string(),
                       (data / "icons/hicolor/128x128/apps/com.orvane.quillet.png").string(),
                       (data / "icons/hicolor/scalable/apps/com.orvane.quillet.svg").string(),
                   }));
}

TEST_F(UninstallTest, GuardsRefuseEveryPathOutsideTheAppsOwn) {
  fs::create_directories(home / ".config");
  fs::create_directories(home / "link-out");
  fs::remove(home / "link-out");
  fs::create_symlink(outside, home / "link-out");
  const std::string h = home.string();
  // An allowed path is absolute, has no empty, "." or ".." part, and ends in the identifier, alone
  // or followed by a dot and more. Its parent must still lie in home after links are resolved. By
  // its text "link-out" is a folder in home, and only resolving it shows that it leads outside, so
  // comparing strings is not enough.
  const struct {
    std::string path;
    bool allowed;
    const char* why;
  } cases[] = {
      {h + "/.config/com.orvane.quillet", true, "the app's folder"},
      {h + "/.config/com.orvane.quillet.plist", true, "identifier and a dot"},
      {h + "/.config/com.orvane.quillet2", false, "look-alike name"},
      {h + "/.config/com.orvane.quille", false, "shorter name"},
      {h + "/.config/../.config/com.orvane.quillet", false, "a .. part"},
      {h + "/./.config/com.orvane.quillet", false, "a . part"},
      {h + "//.config/com.orvane.quillet", false, "an empty part"},
      {h + "/.config/com.orvane.quillet/", false, "a trailing slash"},
      {".config/com.orvane.quillet", false, "relative"},
      {"", false, "empty"},
      {outside.string() + "/com.orvane.quillet", false, "outside home"},
      {h + "/link-out/com.orvane.quillet", false, "a linked parent leading out"},
      {h + "/com.orvane.quillet", true, "directly in home"},
  };
  for (const auto& c : cases) {
    const auto checked = check_removable(c.path, h);
    EXPECT_EQ(bool(checked), c.allowed) << c.why << ": " << checked.error.message;
  }
  // A home that is "/" lets nothing through.
  EXPECT_FALSE(check_removable("/com.orvane.quillet", "/"));
  // A missing parent means a missing path: reported as absent, not as a refusal.
  EXPECT_EQ(check_removable(h + "/.local/state/com.orvane.quillet", h).error.code, "absent");
}

TEST_F(UninstallTest, GuardGivesThePathUnderItsResolvedParent) {
  fs::create_directories(home / "real/.cache");
  fs::create_symlink(home / "real/.cache", home / ".cache");
  // A linked parent is fine as long as it stays inside home. The answer is the real path, so the
  // removal works on the place that was checked and not on the name that was asked for.
  const auto checked = check_removable(in_home(".cache/com.orvane.quillet"), home.string());
  ASSERT_TRUE(checked);
  EXPECT_EQ(*checked, (home / "real/.cache/com.orvane.quillet").string());
}

TEST_F(UninstallTest, RemovalNeverFollowsLinks) {
  const fs::path precious = home / "precious";
  write(precious / "keep.txt", "mine");
  const fs::path data = home / ".local/share/com.orvane.quillet";
  write(data / "webkit/localstorage/x.sqlite");
  write(data / "sync/value");
  // Both targets lie inside home and remove_path is called without the guards, so only the removal
  // itself can spare them.
  fs::create_symlink(precious, data / "to-precious");
  fs::create_symlink(precious / "keep.txt", data / "sync/to-file");
  fs::create_symlink(precious, home / ".cache-link");

  ASSERT_TRUE(remove_path(data.string()));
  // symlink_status looks at the entry itself. A plain exists would follow a link and report a
  // dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
  // A path that is itself a link goes as a link.
  ASSERT_TRUE(remove_path((home / ".cache-link").string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".cache-link")));
  EXPECT_TRUE(fs::exists(precious / "keep.txt"));
  // Missing is done.
  EXPECT_TRUE(remove_path(data.string()));
}

// Stands in for the trash and the secret store: it notes each call and moves or deletes nothing.
struct Recorded {
  std::vector<std::string> trashed, secrets;
  bool trash_works = true;
  UninstallPorts ports() {
    // Both callbacks hold a pointer to this object, so it has to outlive the ports and must not be
    // moved while they are in use.
    return {[this](const std::string& path) {
              trashed.push_back(path);
              return trash_works;
            },
            [this](std::string_view key) { secrets.emplace_back(key); }};
  }
};

TEST_F(UninstallTest, InstalledWithoutKeptDataRemovesDataSecretsAndTrashesTheApp) {
  const std::string h = home.string();
  write(home / ".config/com.orvane.quillet/.window-state.json");
  write(home / ".local/share/com.orvane.quillet/sync/x");
  write(home / ".local/share/applications/com.orvane.quillet.desktop");
  write(home / "Documents/Quillet/Inbox.md", "notes stay");
  write(outside / "com.orvane.quillet/settings");
  Recorded rec;
  // The data paths cover three outcomes: two folders that exist, a cache folder that does not, and
  // one outside home that the guards refuse.
  UninstallRequest request{
      .keep_data = false,
      .home = h,
      .place = Place::Installed,
      .install_folder = h + "/.local/share/com.orvane.quillet.app",
      .data_paths = {h + "/.config/com.orvane.quillet", h + "/.local/share/com.orvane.quillet",
                     h + "/.cache/com.orvane.quillet", outside.string() + "/com.orvane.quillet"},
      .export_paths = {h + "/.local/share/applications/com.orvane.quillet.desktop"},
  };
  const auto result = run_uninstall(request, rec.ports());

  EXPECT_FALSE(fs::exists(home / ".config/com.orvane.quillet"));
  EXPECT_FALSE(fs::exists(home / ".local/share/com.orvane.quillet"));
  EXPECT_FALSE(fs::exists(home / ".local/share/applications/com.orvane.quillet.desktop"));
  EXPECT_TRUE(fs::exists(home / "Documents/Quillet/Inbox.md"));
  EXPECT_TRUE(fs::exists(outside / "com.orvane.quillet/settings"));
  // The secrets go together with the data; when the data is kept, none of them is touched.
  EXPECT_EQ(rec.secrets, (std::vector<std::string>{"sync-session", "account-key"}));
  EXPECT_EQ(rec.trashed, std::vector<std::string>{request.install_folder});
  EXPECT_TRUE(result.bundle_found);
  EXPECT_TRUE(result.app_trashed);
  EXPECT_FALSE(result.revealed);
  // The refused path is named in full; the missing cache folder is neither removed nor listed.
  EXPECT_EQ(result.not_removed, std::vector<std::string>{outside.string() + "/com.orvane.quillet"});
  ASSERT_TRUE(result.pending);
  // Folders already deleted are handed on for a second removal after exit, because processes of
  // the app that still run can create them again. The refused path must not get into this list,
  // and the absent one does not either.
  EXPECT_EQ(result.pending->delete_paths,
            (std::vector<std::string>{h + "/.config/com.orvane.quillet",
                                      h + "/.local/share/com.orvane.quillet"}));
  EXPECT_FALSE(result.pending->reveal);
  EXPECT_EQ(outcome_text(result),
            R"({"place":"installed","bundleFound":true,"appTrashed":true,"revealed":false,)"
            R"("notRemoved":[")" +
                outside.string() + R"(/com.orvane.quillet"]})");
}

TEST_F(UninstallTest, KeptDataLeavesDataAndSecretsAndRevealsAnAppThatStays) {
  write(home / ".config/com.orvane.quillet/prefs");
  Recorded rec;
  // The trash refuses, so the app stays where it is. Its folder is then passed on in the pending
  // part, to be shown to the user.
  rec.trash_works = false;
  const std::string folder = in_home(".local/share/com.orvane.quillet.app");
  const auto result = run_uninstall({.keep_data = true,
                                     .home = home.string(),
                                     .place = Place::Installed,
                                     .install_folder = folder,
                                     .data_paths = {in_home(".config/com.orvane.quillet")},
                                     .export_paths = {}},
                                    rec.ports());
  EXPECT_TRUE(fs::exists(home / ".config/com.orvane.quillet/prefs"));
  EXPECT_TRUE(rec.secrets.empty());
  EXPECT_TRUE(result.revealed);
  EXPECT_FALSE(result.app_trashed);
  ASSERT_TRUE(result.pending);
  // Kept data has to be missing from the later removal too, or it would be deleted after exit.
  EXPECT_TRUE(result.pending->delete_paths.empty());
  EXPECT_EQ(result.pending->reveal, folder);
}

TEST_F(UninstallTest, SystemWideRemovesDataButNotTheApp) {
  write(home / ".config/com.orvane.quillet/prefs");
  Recorded rec;
  // An app folder is given, but the place decides: the trash is not asked and no bundle is
  // reported, while the user's own data still goes.
  const auto result = run_uninstall({.keep_data = false,
                                     .home = home.string(),
                                     .place = Place::SystemWide,
                                     .install_folder = "/opt/com.orvane.quillet.app",
                                     .data_paths = {in_home(".config/com.orvane.quillet")},
                                     .export_paths = {}},
                                    rec.ports());
  EXPECT_FALSE(fs::exists(home / ".config/com.orvane.quillet"));
  EXPECT_TRUE(rec.trashed.empty());
  EXPECT_FALSE(result.bundle_found);
  EXPECT_EQ(outcome_text(result),
            R"({"place":"diskImage","bundleFound":false,"appTrashed":false,"revealed":false,)"
            R"("notRemoved":[]})");
}

TEST_F(UninstallTest, NotInstalledDoesNothing) {
  write(home / ".config/com.orvane.quillet/prefs");
  Recorded rec;
  // No place is given, so this relies on the default being the one that does nothing. The data
  // path is real and has an allowed name, so nothing else would protect it.
  const auto result = run_uninstall({.home = home.string(),
                                     .install_folder = {},
                                     .data_paths = {in_home(".config/com.orvane.quillet")},
                                     .export_paths = {}},
                                    rec.ports());
  EXPECT_TRUE(fs::exists(home / ".config/com.orvane.quillet/prefs"));
  EXPECT_TRUE(rec.secrets.empty());
  EXPECT_TRUE(rec.trashed.empty());
  EXPECT_FALSE(result.pending);
}

TEST_F(UninstallTest, AFailedRemovalIsListedUnderHome) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write(home / ".config/com.orvane.quillet/prefs");
  // Without write permission on ".config" the app's folder cannot be taken out of it, even if the
  // folder itself can still be emptied.
  fs::permissions(home / ".config", fs::perms::owner_read | fs::perms::owner_exec);
  Recorded rec;
  const auto result = run_uninstall({.home = home.string(),
                                     .place = Place::SystemWide,
                                     .install_folder = {},
                                     .data_paths = {in_home(".config/com.orvane.quillet")},
                                     .export_paths = {}},
                                    rec.ports());
  // Given back before the checks, so that a failed one cannot leave a folder that TearDown is
  // unable to empty.
  fs::permissions(home / ".config", fs::perms::owner_all);
  EXPECT_EQ(result.not_removed, std::vector<std::string>{"~/.config/com.orvane.quillet"});
  ASSERT_TRUE(result.pending);
  // A path that failed is tried again after exit, so it is both listed as not removed and pending.
  EXPECT_EQ(result.pending->delete_paths.size(), 1u);
}

TEST_F(UninstallTest, NotesInsideADataFolderOrADataFolderInsideTheNotesStay) {
  const std::string h = home.string();
  // The documents folder lies inside the app's data folder, and the state folder inside the notes.
  const fs::path notes = home / ".local/share/com.orvane.quillet/Docs/Quillet";
  write(notes / "Inbox.md", "42 + 1");
  write(notes / ".state/com.orvane.quillet/log");
  write(home / ".config/com.orvane.quillet/prefs");
  write(home / ".cache/com.orvane.quillet/recording.m4a");
  // Points at "Docs" inside the data folder, so the kept folder below arrives under a name that
  // shares no text with the data path it lies in.
  fs::create_symlink(notes.parent_path(), home / "docs-link");
  Recorded rec;
  // Overlap counts in both directions: the share folder contains the notes and the state folder
  // lies within them, so both stay. The cache folder stays because a kept folder not made yet
  // would lie in it. Only ".config" has nothing to do with the notes and goes.
  const auto again = run_uninstall(
      {.keep_data = false,
       .home = h,
       .place = Place::SystemWide,
       .install_folder = {},
       .data_paths = {h + "/.config/com.orvane.quillet", h + "/.local/share/com.orvane.quillet",
                      h + "/.cache/com.orvane.quillet",
                      notes.string() + "/.state/com.orvane.quillet"},
       .export_paths = {},
       // Given through a link, or not made yet: compared as they resolve.
       .kept_folders = {h + "/docs-link/Quillet/", h + "/.cache/com.orvane.quillet/later/Quillet"}},
      rec.ports());
  EXPECT_FALSE(fs::exists(home / ".config/com.orvane.quillet"));
  // The notes begin with "42", so reading a "4" shows that the file is still there and was not
  // emptied; a missing file would give end of file.
  EXPECT_EQ(std::ifstream(notes / "Inbox.md").rdbuf()->sgetc(), '4');
  EXPECT_TRUE(fs::exists(notes / ".state/com.orvane.quillet/log"));
  EXPECT_EQ(
      again.not_removed,
      (std::vector<std::string>{"~/.local/share/com.orvane.quillet", "~/.cache/com.orvane.quillet",
                                "~/.local/share/com.orvane.quillet/Docs/Quillet/.state/"
                                "com.orvane.quillet"}));
  EXPECT_TRUE(fs::exists(home / ".cache/com.orvane.quillet/recording.m4a"));
  ASSERT_TRUE(again.pending);
  // The spared folders must be left out here as well, or the removal after exit would delete what
  // this run kept.
  EXPECT_EQ(again.pending->delete_paths,
            std::vector<std::string>{h + "/.config/com.orvane.quillet"});
}

TEST_F(UninstallTest, ALinkSwappedInAfterTheChecksIsNotFollowed) {
  write(home / ".config/com.orvane.quillet/prefs");
  write(outside / "com.orvane.quillet/precious", "mine");
  // The path is approved while ".config" is still a real folder and removed after the swap, so the
  // same text then names another place.
  const auto checked = check_removable(in_home(".config/com.orvane.quillet"), home.string());
  ASSERT_TRUE(checked);
  // The folder on the way becomes a link to another place holding a folder of the same name.
  fs::rename(home / ".config", home / ".config-real");
  fs::create_directory_symlink(outside, home / ".config");
  const auto removed = remove_path(*checked);
  EXPECT_FALSE(removed);
  // The removal must not follow a link in any part of the path, not just the last. It meets a link
  // where it needs a folder, which Linux reports as error 20; an ordinary recursive delete would
  // have gone on into the outside folder.
  EXPECT_EQ(removed.error.message, "Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(outside / "com.orvane.quillet/precious"));
  EXPECT_TRUE(fs::exists(home / ".config-real/com.orvane.quillet/prefs"));
  // The same through the removal after exit, with no process left to wait for.
  EXPECT_EQ(run_exit_remover({"--", *checked}), 1);
  EXPECT_TRUE(fs::exists(outside / "com.orvane.quillet/precious"));
}

TEST(UninstallSchemeHandler, OnlyTheLineThatMakesOurEntryTheHandlerGoes) {
  // A line goes only if it stands under Default Applications or Added Associations, its key is
  // exactly our scheme and our entry is its only value. With "other.desktop" beside ours the whole
  // line stays. It also stays in a comment, before the first section and under Removed
  // Associations, where it says the opposite. What remains keeps its bytes, CRLF endings included.
  const struct {
    const char* text;
    const char* kept;  // null: unchanged
  } cases[] = {
      {"[Default Applications]\nx-scheme-handler/quillet=com.orvane.quillet.desktop\n"
       "text/plain=editor.desktop\n",
       "[Default Applications]\ntext/plain=editor.desktop\n"},
      {"[Added Associations]\r\nx-scheme-handler/quillet = com.orvane.quillet.desktop;\r\n"
       "[Default Applications]\r\nx-scheme-handler/https=browser.desktop\r\n",
       "[Added Associations]\r\n[Default "
       "Applications]\r\nx-scheme-handler/https=browser.desktop\r\n"},
      {"[Default Applications]\nx-scheme-handler/quillet=com.orvane.quillet.desktop",
       "[Default Applications]\n"},
      {"[Default Applications]\nx-scheme-handler/quillet=other.desktop\n", nullptr},
      {"[Default "
       "Applications]\nx-scheme-handler/quillet=com.orvane.quillet.desktop;other.desktop;\n",
       nullptr},
      {"[Default Applications]\nx-scheme-handler/quillet-x=com.orvane.quillet.desktop\n", nullptr},
      {"[Removed Associations]\nx-scheme-handler/quillet=com.orvane.quillet.desktop\n", nullptr},
      {"x-scheme-handler/quillet=com.orvane.quillet.desktop\n", nullptr},
      {"[Default Applications]\n# x-scheme-handler/quillet=com.orvane.quillet.desktop\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Nothing is returned when there is nothing to take out, so a caller can tell that the file
    // needs no rewrite.
    const auto kept = without_own_scheme_handler(c.text);
    if (c.kept) {
      EXPECT_EQ(kept, std::optional<std::string>(c.kept)) << c.text;
    } else {
      EXPECT_FALSE(kept) << c.text;
    }
  }
}

TEST_F(UninstallTest, TheInstalledAppForgetsItsSchemeHandler) {
  const std::string h = home.string();
  write(home / ".config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/quillet=com.orvane.quillet.desktop\n"
        "x-scheme-handler/https=browser.desktop\n");
  // A mode that differs from the usual default, so a rewrite that makes a new file shows whether
  // it carries the permissions over.
  fs::permissions(home / ".config/mimeapps.list", fs::perms(0640));
  Recorded rec;
  // The data is kept here, which shows that the handler entry goes with the app and not with the
  // data.
  run_uninstall({.keep_data = true,
                 .home = h,
                 .place = Place::Installed,
                 .install_folder = h + "/.local/share/com.orvane.quillet.app",
                 .data_paths = {},
                 .export_paths = {},
                 .mimeapps_list = h + "/.config/mimeapps.list"},
                rec.ports());
  std::stringstream text;
  text << std::ifstream(home / ".config/mimeapps.list").rdbuf();
  EXPECT_EQ(text.str(), "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");
  EXPECT_EQ(fs::status(home / ".config/mimeapps.list").permissions(), fs::perms(0640));
  // The list is the only entry in ".config", so the rewrite left no temporary file beside it.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(home / ".config"), {}).size(), 1u);

  // A list kept elsewhere behind a link is not rewritten through it.
  write(outside / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/quillet=com.orvane.quillet.desktop\n");
  fs::remove(home / ".config/mimeapps.list");
  fs::create_symlink(outside / "mimeapps.list", home / ".config/mimeapps.list");
  // Leaving a linked list alone counts as success, not as a failure.
  EXPECT_TRUE(forget_scheme_handler(h + "/.config/mimeapps.list"));
  EXPECT_TRUE(fs::is_symlink(home / ".config/mimeapps.list"));
  // An answer with a value means that our line is still in the outside file, so it was not
  // rewritten.
  EXPECT_TRUE(without_own_scheme_handler(
      (std::stringstream() << std::ifstream(outside / "mimeapps.list").rdbuf()).str()));
}

TEST(UninstallExit, RemoverArgumentsCarryTheProcessesAndThePaths) {
  // The second path has a part that starts with a dash and another that a shell would run. Both
  // paths must come through as single, unchanged arguments, and the "--" keeps them apart from the
  // processes, each written as its number and start.
  const std::vector<std::string> paths{"/h/.config/com.orvane.quillet", "/h/-x/$(touch pwned)"};
  EXPECT_EQ(exit_remover_argv("/proc/self/exe", {{4242, 17}, {4250, 19}}, paths),
            (std::vector<std::string>{"/proc/self/exe", "--remove-after-exit", "4242:17", "4250:19",
                                      "--", paths[0], paths[1]}));
  // Arguments it cannot read: nothing is waited for and nothing removed.
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"4242", "--", "/h/com.orvane.quillet"},
                                             {"x:1", "--", "/h/com.orvane.quillet"},
                                             {"4242:17", "/h/com.orvane.quillet"}}) {
    // In turn: a process without a start, a number that is none, and no "--" to end the processes.
    EXPECT_EQ(run_exit_remover(bad), 2);
  }
}

// Forks a stand-in for the app: it starts a stand-in web process that writes into `folder`
// after `late`, and ends itself after `early`. Answers the app's id once both run.
pid_t start_app_with_late_child(const fs::path& folder, std::chrono::milliseconds early,
                                std::chrono::milliseconds late) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  // The copies end with _exit, so they do not run the exit handlers of the test program or write
  // its buffered output a second time.
  const pid_t app = ::fork();
  if (app == 0) {
    ::close(ready[0]);
    // This process is a grandchild of the test, so waitpid cannot wait for it and the tests have
    // to follow it by its number and start.
    if (::fork() == 0) {
      ::usleep(static_cast<useconds_t>(late.count() * 1000));
      ::mkdir(folder.c_str(), 0700);
      // If the removal had already run, the mkdir above would have brought the folder back and
      // this file would stay in it. That is how a removal that came too early is noticed.
      const int fd = ::open((folder / "late-write").c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) ::close(fd);
      ::_exit(0);
    }
    (void)!::write(ready[1], "r", 1);
    ::usleep(static_cast<useconds_t>(early.count() * 1000));
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return app;
}

TEST_F(UninstallTest, TheRemovalAfterExitWaitsForEveryProcessOfTheApp) {
  using namespace std::chrono_literals;
  const fs::path data = home / ".local/share/com.orvane.quillet";
  write(data / "prefs");
  // The app ends after 100 ms but its child writes at 600 ms, so a removal that waited for the app
  // alone would come half a second too soon.
  const pid_t app = start_app_with_late_child(data, 100ms, 600ms);
  ASSERT_GT(app, 0);
  // Read while the app still runs: once it has ended, the child gets another parent and can no
  // longer be found from here.
  const auto tree = process_tree(app);
  ASSERT_EQ(tree.size(), 2u);
  std::vector<std::string> args;
  // The start goes along because a process number can be given out again after its process has
  // ended.
  for (const auto& p : tree) args.push_back(std::to_string(p.pid) + ":" + std::to_string(p.start));
  args.push_back("--");
  args.push_back(data.string());
  // The app is reaped only by the waitpid below, so during this call it stays on as a zombie. The
  // wait has to count that as ended, or it could finish only at its limit.
  EXPECT_EQ(run_exit_remover(args, 10s), 0);
  ::waitpid(app, nullptr, 0);
  // The child's late write came before the removal, not after it.
  EXPECT_FALSE(running_process(tree[1].pid) &&
               running_process(tree[1].pid)->start == tree[1].start);
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(UninstallTest, TheWaitEndsAtItsLimit) {
  using namespace std::chrono_literals;
  const pid_t app = start_app_with_late_child(home / "never", 5000ms, 5000ms);
  ASSERT_GT(app, 0);
  const auto tree = process_tree(app);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_processes(tree, 300ms));
  // Three seconds leave room for a slow machine and still lie below the five that the processes
  // sleep, so a wait that ignored its limit would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  // Both are killed, because the child does not end with the app and would otherwise write into
  // the home folder after the test.
  for (const auto& p : tree) ::kill(p.pid, SIGKILL);
  ::waitpid(app, nullptr, 0);
  // A process that has ended, or a number now given to another process, is not waited for.
  EXPECT_TRUE(wait_for_processes({{app, tree[0].start}}, 300ms));
  // The parent is running, but its start does not match the given 1, so the pair stands for a
  // process that has ended.
  EXPECT_TRUE(wait_for_processes({{::getppid(), 1}}, 300ms));
}

TEST(UninstallExit, FinishingHappensOnceAndRevealsBeforeTheRemoval) {
  Shared<UninstallState> state(
      UninstallState{PendingUninstall{{"/h/.config/com.orvane.quillet"}, "/h/app"}});
  std::vector<std::string> calls;
  // at(0) throws on an empty list, so a removal started with nothing to remove would not go
  // unnoticed.
  const FinishPorts ports{
      [&](const std::string& path) { calls.push_back("reveal " + path); },
      [&](const std::vector<std::string>& paths) { calls.push_back("spawn " + paths.at(0)); }};
  finish_pending(state, ports);
  // The first call takes the pending work out of the shared state, so a second way to the exit
  // finds nothing left to do.
  finish_pending(state, ports);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"reveal /h/app", "spawn /h/.config/com.orvane.quillet"}));

  // Kept data: nothing to remove, so no removal starts.
  Shared<UninstallState> kept(UninstallState{PendingUninstall{}});
  calls.clear();
  finish_pending(kept, ports);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace quillet::uninstall
