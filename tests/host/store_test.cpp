/*
 * Checks the key rules, the UTF-8 diagnosis and the on-disk behaviour of PlainStore, which keeps
 * each value as one file, named by its key, in a sync folder. The store tests use real files in a
 * fresh temporary folder, so they can put files, folders, links and pipes where a value belongs
 * and compare the store's answer with what is on disk. Failures are compared by exact text, with
 * error numbers as Linux gives them. Within a test the steps build on the files left by earlier
 * ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/store/plain_store.h"
#include "core/store/store_key.h"

namespace quillet::store {
namespace {

namespace fs = std::filesystem;

// A key is 1 to 120 bytes long and begins with an ASCII letter; digits, dots, hyphens and
// underscores pass only after it. The key becomes a file name, so refusing slashes and a leading
// dot keeps "../escape" from climbing out of the folder.
TEST(StoreKey, AcceptsOnlyShortAsciiFileNamesThatStartWithALetter) {
  struct Case {
    std::string key;
    bool good;
  };
  // The last key is built with an explicit length of 5, because a plain literal would end at its
  // null byte and test only "nul", which is a good key. The key with the accent is split in two
  // literals so that the "a" after \xa9 is not read as another hex digit.
  const Case cases[] = {
      {"", false},
      {"a", true},
      {"Z", true},
      {"sync-quillet.notes.corrupt-1700000000000", true},
      {"quillet-sent-4f_3A.x", true},
      {std::string(120, 'k'), true},
      {std::string(121, 'k'), false},
      {"1session", false},
      {"-session", false},
      {".hidden", false},
      {"_x", false},
      {"sync session", false},
      {"sync/session", false},
      {"../escape", false},
      {"s\xc3\xa9"
       "ance",
       false},  // é
      {"key\n", false},
      {std::string("nul\0x", 5), false},
  };
  for (const auto& c : cases) {
    auto bad = validate_store_key(c.key);
    EXPECT_EQ(!bad.has_value(), c.good) << c.key;
    if (bad) {
      EXPECT_EQ(bad->message, "bad key: " + c.key);
    }
  }
}

// The count in the message is the length of the part that was still valid, not what the lead byte
// promises. In "ok\xf0\x9f\x98z" three bytes fit a four-byte character before "z" breaks it, so
// the text says 3 bytes from index 2. Input that ends inside a sequence is called incomplete
// instead, without a count.
TEST(StoreKey, NamesTheBrokenUtf8Sequence) {
  struct Case {
    std::string bytes;
    const char* text;  // nullptr: valid
  };
  // After E0, ED and F4 the second byte already decides: it must be at least A0, at most 9F and at
  // most 8F in turn. The rows that break this fail right after the lead byte, so their count is 1.
  const Case cases[] = {
      {"", nullptr},
      {"plain ascii", nullptr},
      {"\xd0\xbf\xe2\x82\xac\xf0\x9f\x98\x80", nullptr},  // п€😀
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"x\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"ok\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 2"},
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"abc\xe2\x82", "incomplete utf-8 byte sequence from index 3"},
      {"\xf0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto text = utf8_error_text(c.bytes);
    if (c.text) {
      // A missing diagnosis becomes a printable mismatch here instead of a read of an empty
      // optional.
      EXPECT_EQ(text.value_or("(valid)"), c.text) << testing::PrintToString(c.bytes);
    } else {
      EXPECT_FALSE(text) << *text;
    }
  }
}

class PlainStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillet-store-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so the pattern has to be a writable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    // Only named here, not made, so that the tests see whether the store creates its own folders.
    data = base / "data/com.orvane.quillet";
  }
  // remove_all deletes links themselves and not what they point to, so the link to /dev/zero is
  // harmless here.
  void TearDown() override { fs::remove_all(base); }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data / "sync"))
      names.push_back(entry.path().filename());
    // The directory iterator promises no order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path base, data;
};

TEST_F(PlainStoreTest, KeepsEachValueAsAFileOfExactlyItsBytes) {
  PlainStore store(data);
  EXPECT_EQ(store.get("rights").value, std::nullopt);  // never written: null, folder made
  EXPECT_TRUE(fs::is_directory(data / "sync"));
  ASSERT_TRUE(store.set("rights", "{\"sync\":true}").ok);
  ASSERT_TRUE(store.set("empty", "").ok);
  EXPECT_EQ(slurp(data / "sync/rights"), "{\"sync\":true}");
  EXPECT_EQ(store.get("rights").value, std::optional<std::string>("{\"sync\":true}"));
  EXPECT_EQ(store.get("empty").value, std::optional<std::string>(""));  // "" is not null
  // These 5 bytes replace 13, so a write that did not cut the old file would leave a tail behind.
  ASSERT_TRUE(store.set("rights", "v2 \xd0\xbf").ok);
  EXPECT_EQ(store.get("rights").value, std::optional<std::string>("v2 \xd0\xbf"));

  ASSERT_TRUE(store.remove("rights").ok);
  EXPECT_EQ(store.get("rights").value, std::nullopt);
  EXPECT_TRUE(store.remove("rights").ok);  // nothing to delete is fine
  EXPECT_TRUE(store.remove("never").ok);
  EXPECT_EQ(files(), std::vector<std::string>{"empty"});  // no temporary file left
}

TEST_F(PlainStoreTest, TemporaryFilesNeverTouchAnotherKey) {
  PlainStore store(data);
  // Replacing the extension of "sync-quillet.notes" with ".tmp" gives this very key. It is written
  // first, so a store that named its temporary files that way would destroy "kept" on the next
  // write.
  ASSERT_TRUE(store.set("sync-quillet.tmp", "kept").ok);
  ASSERT_TRUE(store.set("sync-quillet.notes", "queue").ok);
  ASSERT_TRUE(store.set("sync-quillet.notes.corrupt-17", "raw").ok);
  ASSERT_TRUE(store.set("sync-quillet.notes.tmp", "other").ok);
  EXPECT_EQ(store.get("sync-quillet.tmp").value, std::optional<std::string>("kept"));
  EXPECT_EQ(store.get("sync-quillet.notes").value, std::optional<std::string>("queue"));
  EXPECT_EQ(store.get("sync-quillet.notes.tmp").value, std::optional<std::string>("other"));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"sync-quillet.notes", "sync-quillet.notes.corrupt-17",
                                      "sync-quillet.notes.tmp", "sync-quillet.tmp"}));
}

TEST_F(PlainStoreTest, ReportsFileFailuresWithTheSystemsText) {
  PlainStore store(data);
  fs::create_directories(data / "sync");
  std::ofstream(data / "sync/broken", std::ios::binary) << "ab\xff";
  auto broken = store.get("broken");
  ASSERT_FALSE(broken.ok);
  EXPECT_EQ(broken.error.message, "stream did not contain valid UTF-8");
  EXPECT_EQ(slurp(data / "sync/broken"), "ab\xff");  // not repaired, not removed

  fs::create_directory(data / "sync/folder");
  EXPECT_EQ(store.get("folder").error.message, "Is a directory (os error 21)");
  // A value that cannot be written leaves the old one and no temporary file.
  ASSERT_TRUE(store.set("kept", "old").ok);
  // With an entry inside, the folder cannot be taken for an empty one and removed, so the write
  // has nothing it can replace and must fail.
  fs::create_directory(data / "sync/folder/x");
  EXPECT_FALSE(store.set("folder", "new").ok);
  EXPECT_EQ(files(), (std::vector<std::string>{"broken", "folder", "kept"}));

  EXPECT_EQ(PlainStore("").get("rights").error.message, "unknown path");
}

// Whatever was put where a value belongs, the read answers at once, holds no more than a value
// may be, and reads nothing through a link.
TEST_F(PlainStoreTest, OnlyARegularFileOfItsOwnIsReadAsAValue) {
  PlainStore store(data);
  fs::create_directories(data / "sync");
  std::ofstream(base / "outside") << "secret of another program";
  // A plain open and read would go wrong on each of these: it would follow the first link, never
  // reach the end of /dev/zero, block on a pipe without a writer and load the huge file whole.
  // Error 40 is what Linux gives when a link is opened with following turned off.
  const struct {
    const char* key;
    std::function<void(const fs::path&)> put;
    const char* refusal;
  } cases[] = {
      {"linked", [&](const fs::path& p) { fs::create_symlink(base / "outside", p); },
       "Too many levels of symbolic links (os error 40)"},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "Too many levels of symbolic links (os error 40)"},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "the stored value is not a regular file"},
      {"huge",
       [](const fs::path& p) {
         std::ofstream(p) << "";
         fs::resize_file(p, kMaxValueBytes + 1);  // sparse: nothing is really written
       },
       "the stored value is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    c.put(data / "sync" / c.key);
    const auto got = store.get(c.key);
    ASSERT_FALSE(got.ok);
    EXPECT_EQ(got.error.message, c.refusal);
  }
  // A value is replaced, not written through: the link goes and the file it named stays.
  ASSERT_TRUE(store.set("linked", "mine").ok);
  EXPECT_EQ(store.get("linked").value, std::optional<std::string>("mine"));
  EXPECT_EQ(slurp(base / "outside"), "secret of another program");
}

TEST_F(PlainStoreTest, AFileWhereTheFolderBelongsIsNotADirectory) {
  fs::create_directories(data);
  std::ofstream(data / "sync") << "a file";
  PlainStore store(data);
  // The list is built before the loop starts, so all three operations have run by the first
  // comparison. None of them may replace the file with a folder.
  for (auto result :
       {store.get("rights").error, store.set("rights", "x").error, store.remove("rights").error}) {
    EXPECT_EQ(result.message, "Not a directory (os error 20)");
  }
  EXPECT_EQ(slurp(data / "sync"), "a file");
}

}  // namespace
}  // namespace quillet::store
