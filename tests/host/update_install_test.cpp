/*
 * Tests the way from archive bytes to a replaced install folder, at two levels. The plain tests
 * call the unpacking, install folder and version functions directly, while the UpdateInstall
 * fixture drives a whole Updater against a FakeHost that answers from a map. In the fixture, offer
 * fills that map, updater builds an Updater on the same host, and check has to succeed before
 * install has anything to do. Refusals are mostly judged twice: by the returned error and by what
 * is left on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "core/base64.h"
#include "core/fd.h"
#include "core/update/install.h"
#include "core/update/updater.h"
#include "update_fixture.h"

namespace quillet::update {
namespace {

using quillet::testing::MinisignKey;
using quillet::testing::read_file;
using quillet::testing::TarEntry;
using quillet::testing::TempFolder;
using quillet::testing::write_file;
using quillet::testing::write_tar_gz;

namespace fs = std::filesystem;
using quillet::testing::file_entry;
using quillet::testing::folder_entry;
using quillet::testing::hard_link_entry;
using quillet::testing::link_entry;
using quillet::testing::special_entry;

// Names both the top folder inside the archives and the install folder under the data directory,
// so an unpacked tree can take the installed one's place.
constexpr const char* kTop = "com.orvane.quillet.app";

// Unpacks into `staging`, which the tests create first. The descriptor is held in a local, so it
// stays open for the whole call.
Result<Unit> unpack(const fs::path& archive, const fs::path& staging) {
  Fd fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  return unpack_archive(fd.get(), staging.string(), kTop);
}

TEST(UpdateUnpack, UnpacksTheAppFolderWithItsModesAndInnerLinks) {
  TempFolder dir;
  write_tar_gz(dir.path / "a.tar.gz", quillet::testing::app_tree(kTop, "new"));
  fs::create_directory(dir.path / "staging");
  ASSERT_TRUE(unpack(dir.path / "a.tar.gz", dir.path / "staging"));
  const fs::path app = dir.path / "staging" / kTop;
  EXPECT_EQ(read_file(app / "quillet"), "#!/bin/sh\necho new\n");
  // Masks out the owner's execute bit, so the test does not depend on the other permission bits.
  EXPECT_EQ(fs::status(app / "quillet").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // Reads the link's stored text without following it: the relative target must survive unpacking
  // unchanged.
  EXPECT_EQ(fs::read_symlink(app / "share/current"), "icon.png");
  EXPECT_TRUE(check_install_tree(app.string(), "com.orvane.quillet"));
}

TEST(UpdateUnpack, RefusesEntriesThatWouldLeaveTheTree) {
  const std::string top = kTop;
  // Each bad entry fails for its own reason. For the deep upward link, start in share: ".." is the
  // top folder, "a" goes down, ".." comes back, the next ".." is staging, and "b" would lie beside
  // the top folder. The link to the parent needs a single ".." to reach staging.
  const std::vector<std::pair<const char*, TarEntry>> cases = {
      {"absolute", file_entry("/tmp/quillet-escape", "x")},
      {"upward", file_entry("../escape", "x")},
      {"upward inside", file_entry(top + "/share/../../escape", "x")},
      {"another folder", file_entry("other/file", "x")},
      {"beside the folder", file_entry("file", "x")},
      {"absolute link", link_entry(top + "/passwd", "/etc/passwd")},
      {"upward link", link_entry(top + "/up", "../../escape")},
      {"link to the parent", link_entry(top + "/parent", "..")},
      {"deep upward link", link_entry(top + "/share/x", "../a/../../b")},
      {"absolute hard link", hard_link_entry(top + "/hard", "/etc/passwd")},
      {"hard link outside", hard_link_entry(top + "/hard", "other/file")},
      {"device", special_entry(top + "/dev", AE_IFCHR)},
      {"pipe", special_entry(top + "/fifo", AE_IFIFO)},
  };
  for (const auto& [what, bad] : cases) {
    SCOPED_TRACE(what);
    TempFolder dir;
    auto entries = quillet::testing::app_tree(kTop, "new");
    // Goes between the top folder and install.json in an otherwise valid tree, so a refusal can be
    // put down to this entry alone.
    entries.insert(entries.begin() + 1, bad);
    write_tar_gz(dir.path / "a.tar.gz", entries);
    fs::create_directory(dir.path / "staging");
    const auto out = unpack(dir.path / "a.tar.gz", dir.path / "staging");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error.code, "unsafe_archive") << out.error;
    // Refused before anything of it was written.
    EXPECT_FALSE(fs::exists(dir.path / "escape"));
    // This path is outside the TempFolder and is not removed with it, so a leftover file there
    // would fail the test as well.
    EXPECT_FALSE(fs::exists(fs::path("/tmp/quillet-escape")));
    // install.json comes right after the bad entry; its absence shows that unpacking stopped
    // there.
    EXPECT_FALSE(fs::exists(dir.path / "staging" / kTop / "install.json"));
  }
}

// Each link's text stays inside, but followed through the links before or after it the path
// leads out; the last link of the chain is refused before it is written.
TEST(UpdateUnpack, RefusesAChainOfLinksThatLeadsOut) {
  const std::string top = kTop;
  // Take s -> "." and esc -> "s/s/s/../..". As text that is three down and two up, which stays
  // inside. Followed, each "s" is the top folder again, so the two ".." climb to staging and then
  // above it. In the third case "d/in/in" is just d, and three steps up from there also leave
  // staging. The last pair has no end to follow.
  const std::vector<std::pair<const char*, std::vector<TarEntry>>> cases = {
      {"a link to its own folder, then one climbing through it",
       {link_entry(top + "/s", "."), link_entry(top + "/esc", "s/s/s/../..")}},
      {"the climbing link first",
       {link_entry(top + "/esc", "s/s/s/../.."), link_entry(top + "/s", ".")}},
      {"a link into a folder, then up twice from there",
       {folder_entry(top + "/d/"), link_entry(top + "/d/in", "."),
        link_entry(top + "/up", "d/in/in/../../..")}},
      {"two links chasing each other", {link_entry(top + "/a", "b"), link_entry(top + "/b", "a")}},
  };
  for (const auto& [what, chain] : cases) {
    SCOPED_TRACE(what);
    TempFolder dir;
    auto entries = quillet::testing::app_tree(kTop, "new");
    // Keeps the chain's own order, since the cases differ in whether the climbing link comes
    // before or after the link it passes through.
    entries.insert(entries.begin() + 1, chain.begin(), chain.end());
    write_tar_gz(dir.path / "a.tar.gz", entries);
    fs::create_directory(dir.path / "staging");
    const auto out = unpack(dir.path / "a.tar.gz", dir.path / "staging");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error.code, "unsafe_archive") << out.error;
    // Naming the last link shows that the earlier ones were accepted and that the refusal came
    // when the chain was complete.
    EXPECT_EQ(out.error.message, "update archive: link leaving the tree: " + chain.back().name);
    std::error_code ec;
    // Looks at the link itself. Following it would report a dangling link as not found too, and
    // hide one that had been written.
    EXPECT_EQ(fs::symlink_status(dir.path / "staging" / chain.back().name, ec).type(),
              fs::file_type::not_found);
  }
  // Links that climb back down into the folder through other links are kept.
  TempFolder dir;
  auto entries = quillet::testing::app_tree(kTop, "new");
  entries.push_back(link_entry(top + "/s", "."));
  // From share, ".." is the top folder, both "s" steps stay there, and share/icon.png goes down to
  // the real file.
  entries.push_back(link_entry(top + "/share/back", "../s/s/share/icon.png"));
  // Ends exactly on the top folder, which still counts as inside.
  entries.push_back(link_entry(top + "/share/top", "../s/share/.."));
  write_tar_gz(dir.path / "a.tar.gz", entries);
  fs::create_directory(dir.path / "staging");
  ASSERT_TRUE(unpack(dir.path / "a.tar.gz", dir.path / "staging"));
  // Reading follows the whole chain, so the icon's bytes prove that the kept links work.
  EXPECT_EQ(read_file(dir.path / "staging" / kTop / "share/back"), "png");
}

TEST(UpdateUnpack, WritesNothingThroughALinkAndReadsNoBrokenArchive) {
  TempFolder dir;
  const std::string top = kTop;
  // The link stays inside, but a file written "through" it must not land where it points.
  fs::create_directory(dir.path / "staging");
  // With share -> ".", the path share/quillet would resolve to quillet directly in the top folder,
  // which is where the check below looks. The link has to come before the file for this to be
  // tested.
  write_tar_gz(dir.path / "a.tar.gz", {folder_entry(top + "/"), link_entry(top + "/share", "."),
                                       file_entry(top + "/share/quillet", "x")});
  EXPECT_FALSE(unpack(dir.path / "a.tar.gz", dir.path / "staging"));
  EXPECT_FALSE(fs::exists(dir.path / "staging" / kTop / "quillet"));

  write_file(dir.path / "b.tar.gz", "this is no archive");
  // Unreadable input has its own code, distinct from the "unsafe_archive" given for a readable
  // archive with a bad entry.
  EXPECT_EQ(unpack(dir.path / "b.tar.gz", dir.path / "staging").error.code, "bad_archive");
}

TEST(UpdateInstallFolder, OnlyTheUsersOwnInstallRunningFromItUpdatesItself) {
  TempFolder dir;
  const fs::path data = dir.path / "data";
  const fs::path app = data / kTop;
  fs::create_directories(app);
  const std::string exe = (app / "quillet").string();
  // Fixes the data folder and identifier, so the calls below vary just the executable's path and
  // the files on disk.
  auto folder = [&](const std::string& executable) {
    return own_install_folder(executable, data.string(), "com.orvane.quillet");
  };
  EXPECT_EQ(folder(exe).error, kNotAvailable);  // no manifest, no executable
  write_file(app / "install.json", R"({"identifier": "com.orvane.quillet"})");
  write_file(app / "quillet", "#!/bin/sh\n");
  // A newly written file has no execute permission, so it is granted here before the folder can
  // count as an install.
  fs::permissions(app / "quillet", fs::perms::owner_all);
  const auto own = folder(exe);
  ASSERT_TRUE(own) << own.error.fields.dump();
  // The answer is the install folder, not the executable inside it.
  EXPECT_EQ(*own, app.string());

  // The manifest is still right here, so this refusal and the next come from the executable's
  // place and the empty data folder.
  EXPECT_EQ(folder((dir.path / "build/quillet").string()).error, kNotAvailable);
  EXPECT_EQ(own_install_folder(exe, "", "com.orvane.quillet").error, kNotAvailable);
  write_file(app / "install.json", R"({"identifier": "org.other"})");
  // The code alone would not tell the refusals apart; the reason shows that the manifest's
  // identifier was compared.
  EXPECT_EQ(folder(exe).error.fields["reason"], "no install manifest naming com.orvane.quillet");
}

// Serves one manifest and one archive from memory.
class FakeHost : public Fetcher {
 public:
  // Keyed by the full address. Tests change it between calls to alter what the next request finds.
  std::map<std::string, std::string> files;
  Result<std::string> fetch_text(const std::string& url, std::uint64_t) override {
    // Tested before indexing, because `files[url]` would insert an empty body for an unknown
    // address and turn the 404 into a success.
    if (!files.contains(url)) return coded_error("http_status", "404");
    return files[url];
  }
  Result<Unit> download(const std::string& url, int fd, std::uint64_t) override {
    if (!files.contains(url)) return coded_error("http_status", "404");
    // Writes into the caller's descriptor and leaves it open; closing it stays the caller's
    // business.
    if (!write_all(fd, files[url])) return coded_error("io", "write");
    return Unit{};
  }
};

// Holds an old install and a host with nothing to serve until offer is called. Members are
// initialised in the order declared and `dir` is used by those after it, so it must stay first; it
// is also destroyed last, which removes the key files and the install together.
class UpdateInstall : public ::testing::Test {
 protected:
  TempFolder dir;
  MinisignKey key{dir.path, "update"};
  fs::path data = dir.path / "data";
  fs::path app = data / kTop;
  FakeHost host;

  void SetUp() override {
    fs::create_directories(app);
    write_file(app / "install.json", R"({"identifier": "com.orvane.quillet"})");
    write_file(app / "quillet", "old");
    // Neither this folder nor the link below is in app_tree, so their presence tells the old tree
    // from the new one.
    fs::create_directory(app / "kept-link-target");
    // Points at the folder holding the keys and the install, so a removal that followed it would
    // delete files the test checks for.
    fs::create_directory_symlink(dir.path, app / "outside");
  }

  // Offers 0.7.0 with the archive made of `entries`, signed by `signer` with `comment`.
  void offer(const std::vector<TarEntry>& entries, const MinisignKey& signer,
             const std::function<void(std::string&)>& tamper = {},
             const std::string& comment = "quillet 0.7.0 linux-x86_64") {
    // Signs before tampering, so the served bytes can differ from the signed ones while the
    // signature itself stays genuine.
    write_tar_gz(dir.path / "new.tar.gz", entries);
    const std::string signature = signer.sign(dir.path / "new.tar.gz", false, comment);
    std::string archive = read_file(dir.path / "new.tar.gz");
    if (tamper) tamper(archive);
    // Overwrites the previous offer, which lets one test go through several offers on the same
    // host.
    host.files["https://u.test/quillet/latest.json"] = json{
        {"version", "0.7.0"},
        {"notes", "н"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", "https://u.test/q.tar.gz"},
            {"signature", encode_base64(signature)}}}}}}.dump();
    host.files["https://u.test/q.tar.gz"] = archive;
  }

  Updater updater(std::string install_folder) {
    // The running version is 0.6.0, so the offered 0.7.0 counts as newer. The key is the base64
    // form of the public file's whole text.
    return Updater(UpdaterSetup{"https://u.test/quillet/latest.json",
                                encode_base64(read_file(key.public_file)), "0.6.0",
                                "com.orvane.quillet", std::move(install_folder)},
                   host);
  }

  // What lies beside the install folder: only it, nothing staged left behind.
  std::vector<std::string> beside() {
    std::vector<std::string> names;
    // Directory order is unspecified, which does not matter to the tests because they expect a
    // single name.
    for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename());
    return names;
  }
};

TEST_F(UpdateInstall, ASignedUpdateReplacesTheFolderAndLeavesNothingBehind) {
  offer(quillet::testing::app_tree(kTop, "new"), key);
  Updater u = updater(app.string());
  // The host already has an update to offer, yet install does not look for it by itself; it acts
  // on what check found.
  EXPECT_EQ(u.install().error.code, "no_update");  // nothing checked yet
  const auto checked = u.check();
  ASSERT_TRUE(checked) << checked.error;
  EXPECT_EQ(checked.value["version"], "0.7.0");
  const auto installed = u.install();
  ASSERT_TRUE(installed) << installed.error;
  EXPECT_EQ(read_file(app / "quillet"), "#!/bin/sh\necho new\n");
  // The folder is replaced, not merged: what the new archive lacks is gone.
  EXPECT_FALSE(fs::exists(app / "kept-link-target"));
  // Neither a staging folder nor the old tree may remain beside the install.
  EXPECT_EQ(beside(), std::vector<std::string>{kTop});
  // Removing the old tree did not follow its link out.
  EXPECT_TRUE(fs::exists(dir.path / "update.pub"));
}

TEST_F(UpdateInstall, AnyBadArchiveLeavesTheInstallAsItWas) {
  // Shares the folder with `key`, so its name must differ or the new pair would overwrite the
  // fixture's.
  const MinisignKey stranger{dir.path, "stranger"};
  auto bad_tree = quillet::testing::app_tree(kTop, "new");
  bad_tree.push_back(link_entry(std::string(kTop) + "/up", "../../.."));
  auto no_manifest = quillet::testing::app_tree(kTop, "new");
  // Entry 1 is install.json, so what remains is a well-formed archive that is no valid install.
  no_manifest.erase(no_manifest.begin() + 1);
  // The cases are functions because each offer replaces the last on the shared host, so it must be
  // made just before its own check. They capture locals by reference and run while those are
  // alive.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"flipped byte",
       [&] {
         // Flips one bit in the middle byte, keeping the length, so a size comparison could not
         // notice it.
         offer(quillet::testing::app_tree(kTop, "new"), key,
               [](std::string& a) { a[a.size() / 2] ^= 1; });
       }},
      {"truncated",
       [&] {
         offer(quillet::testing::app_tree(kTop, "new"), key,
               [](std::string& a) { a.resize(a.size() - 10); });
       }},
      {"other key", [&] { offer(quillet::testing::app_tree(kTop, "new"), stranger); }},
      {"unsafe entry", [&] { offer(bad_tree, key); }},
      {"no install manifest", [&] { offer(no_manifest, key); }},
      {"an older release's signed archive offered as 0.7.0",
       [&] {
         // Key and archive bytes are right here; only the signed comment disagrees with the
         // version in the manifest.
         offer(quillet::testing::app_tree(kTop, "new"), key, {}, "quillet 0.6.5 linux-x86_64");
       }},
      {"a signature without the version",
       [&] {
         offer(quillet::testing::app_tree(kTop, "new"), key, {}, "timestamp:1 file:q.tar.gz");
       }},
      {"missing archive",
       [&] {
         offer(quillet::testing::app_tree(kTop, "new"), key);
         // The manifest stays, so check succeeds and the download is what fails.
         host.files.erase("https://u.test/q.tar.gz");
       }},
  };
  for (const auto& [what, arrange] : cases) {
    SCOPED_TRACE(what);
    arrange();
    // A new Updater for each case, so nothing remembered from the previous one can affect the
    // result.
    Updater u = updater(app.string());
    // Check must pass even for a bad archive, which places the refusal in install.
    ASSERT_TRUE(u.check());
    EXPECT_FALSE(u.install());
    // The old content also has to survive for the next case, as the install is set up once for the
    // whole loop.
    EXPECT_EQ(read_file(app / "quillet"), "old");
    EXPECT_TRUE(fs::exists(app / "kept-link-target"));
    EXPECT_EQ(beside(), std::vector<std::string>{kTop});
  }
}

TEST(UpdateSignedVersion, TheTrustedCommentMustNameTheVersionAsAWord) {
  // Words are split at spaces and tabs, not at hyphens. "10.7.0" contains "0.7.0" and "0.7.0-rc.1"
  // starts with it, but neither equals it, so a plain substring search would fail here. An empty
  // comment names no version.
  const struct {
    const char* comment;
    const char* version;
    bool names;
  } cases[] = {
      {"quillet 0.7.0 linux-x86_64", "0.7.0", true},
      {"0.7.0", "0.7.0", true},
      {"quillet\t0.7.0", "0.7.0", true},
      {"quillet 0.6.5 linux-x86_64", "0.7.0", false},
      {"quillet 10.7.0 linux-x86_64", "0.7.0", false},
      {"quillet 0.7.0-rc.1 linux-x86_64", "0.7.0", false},
      {"quillet 0.7.0 linux-x86_64", "0.7.0-rc.1", false},
      {"quillet-0.7.0", "0.7.0", false},
      {"timestamp:1765000000\tfile:quillet-0.7.0-linux-x86_64.tar.gz", "0.7.0", false},
      {"", "0.7.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(comment_names_version(c.comment, c.version), c.names)
        << c.comment << " / " << c.version;
}

TEST_F(UpdateInstall, WithoutAnOwnInstallOrAKeyNothingIsAvailable) {
  // A good update is on offer, so the refusals below come from the setup and not from a lack of
  // updates.
  offer(quillet::testing::app_tree(kTop, "new"), key);
  Updater not_installed = updater("");
  EXPECT_EQ(not_installed.check().error, kNotAvailable);
  // Without an install folder the answer is kNotAvailable, not the "no_update" that an unchecked
  // Updater with one gives.
  EXPECT_EQ(not_installed.install().error, kNotAvailable);
  // Here the install folder is valid and the public key is empty, which alone makes updating
  // unavailable.
  Updater no_key(UpdaterSetup{"https://u.test/quillet/latest.json", "", "0.6.0",
                              "com.orvane.quillet", app.string()},
                 host);
  EXPECT_EQ(no_key.check().error, kNotAvailable);
}

TEST_F(UpdateInstall, CheckAnswersNullWhenNothingIsNewerAndFailsWithoutAManifest) {
  Updater u = updater(app.string());
  // No offer was made, so the manifest request gets the host's 404 and its code comes through
  // check unchanged.
  EXPECT_EQ(u.check().error.code, "http_status");
  // The same version as the running one. The manifest has no platforms, and check still answers
  // without an error.
  host.files["https://u.test/quillet/latest.json"] = R"({"version": "0.6.0"})";
  const auto checked = u.check();
  ASSERT_TRUE(checked);
  // Being up to date is a success holding JSON null, which callers can tell from a failed check.
  // The earlier failure does not stop this Updater from checking again.
  EXPECT_EQ(checked.value, nullptr);
}

}  // namespace
}  // namespace quillet::update
