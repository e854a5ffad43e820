/*
 * Exercises reading, opening and creating attachments against a real notes folder on disk. The
 * fixture puts one picture in .files, a note beside that folder and a file outside the root, so a
 * path that escapes has something real to reach. The tests then cover path forms and symbolic
 * links, the file kinds and modes that may be opened, and creation that never replaces an entry,
 * even after a failed write or with many threads after one name.
 */
#include "core/notes/attachments.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <set>
#include <thread>

#include "notes_fixture.h"

namespace quillet::notes {
namespace {

namespace fs = std::filesystem;
using testing::NotesFolderTest;

class Attachments : public NotesFolderTest {
 protected:
  // The base set-up comes first, because the lines after it write below root and outside.
  void SetUp() override {
    NotesFolderTest::SetUp();
    put(".files/pic.png", "\x89PNG\r\n\x1a\n");
    put("note.md", "secret note");
    std::ofstream(outside / "x.png") << "outside";
  }
  std::string r() const { return root.string(); }
};

// The reason is only printed when a check fails; it is not compared with the error.
struct PathCase {
  const char* path;
  const char* why;
};

// Every form of path that is not ".files/" and one plain name naming a regular file, for reading
// and for opening alike.
TEST_F(Attachments, OnlyARegularFileDirectlyInTheFolderIsReadOrOpened) {
  fs::create_directories(root / ".files/nested");
  put(".files/nested/deep.png", "x");
  fs::create_symlink(root / "note.md", root / ".files/to-note.png");
  fs::create_symlink(outside / "x.png", root / ".files/to-outside.png");
  fs::create_symlink("../note.md", root / ".files/relative.png");
  // The FIFO has no writer, so a plain blocking open for reading would hang the test here instead
  // of failing it.
  ASSERT_EQ(mkfifo((root / ".files/pipe.png").c_str(), 0644), 0);
  fs::create_directories(root / ".files/folder.png");
  // Must outlive the table, which keeps only a pointer to its characters. It names the same
  // picture that is accepted below in its relative form, so the form of the path is what gets
  // refused.
  const std::string absolute = (root / ".files/pic.png").string();
  const PathCase refused[] = {
      {".files/../note.md", "up and out"},
      {".files/../../outside/x.png", "out of the root"},
      {".files/nested/deep.png", "nested"},
      {".files/.", "dot"},
      {".files/..", "dot dot"},
      {".files/", "empty name"},
      {"", "empty"},
      {".files", "the folder"},
      {absolute.c_str(), "absolute"},
      {"files/pic.png", "no dot"},
      {"./.files/pic.png", "leading dot segment"},
      {".files/to-note.png", "symlink to a note"},
      {".files/to-outside.png", "symlink outside"},
      {".files/relative.png", "relative symlink"},
      {".files/pipe.png", "FIFO"},
      {".files/folder.png", "folder"},
      {".files/missing.png", "missing"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(read_attachment(r(), c.path).ok) << c.why;
    EXPECT_FALSE(openable_attachment(r(), c.path).ok) << c.why;
  }
  // Among the refused paths only the missing file has its code pinned; the others need only fail.
  EXPECT_EQ(read_attachment(r(), ".files/missing.png").error.code, "not_found");
  auto bytes = read_attachment(r(), ".files/pic.png");
  ASSERT_TRUE(bytes.ok) << bytes.error;
  EXPECT_EQ(*bytes, "\x89PNG\r\n\x1a\n");
  auto openable = openable_attachment(r(), ".files/pic.png");
  ASSERT_TRUE(openable.ok) << openable.error;
  EXPECT_EQ(openable->path, (root / ".files/pic.png").string());
  EXPECT_EQ(openable->content_type, "image/png");
}

// The link leads to a folder that does hold x.png, so following it would make the read succeed and
// would put new.png outside the root.
TEST_F(Attachments, AnAttachmentsFolderThatIsASymlinkIsRefused) {
  fs::remove_all(root / ".files");
  fs::create_symlink(outside, root / ".files");
  EXPECT_FALSE(read_attachment(r(), ".files/x.png").ok);
  EXPECT_FALSE(create_attachment(r(), ".files/new.png", "x").ok);
  EXPECT_FALSE(fs::exists(outside / "new.png"));
}

struct OpenCase {
  const char* name;
  std::string bytes;
  mode_t mode;
  bool opened;
};

TEST_F(Attachments, OpensOnlyKindsThatAreViewedAndNeverAnExecutable) {
  // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
  // the E of ELF is one. The 7 bytes plus 57 zeros make 64, the size of a 64-bit ELF header.
  const std::string elf = std::string(
                              "\x7f"
                              "ELF\x02\x01\x01",
                              7) +
                          std::string(57, '\0');
  const std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n";
  // Both name and content count: the same PK bytes open as .xlsx and .zip but not as .jar, and
  // "run" is refused for its script line without any extension. An execute bit refuses even plain
  // text, also when only the owner has it (0744). blob.bin gives its length because a zero byte
  // would otherwise end the string at once.
  const OpenCase cases[] = {
      {"photo.jpg", "\xff\xd8\xff\xe0", 0644, true},
      {"scan.png", "\x89PNG\r\n\x1a\n", 0644, true},
      {"paper.pdf", pdf, 0644, true},
      {"readme.txt", "plain words\n", 0644, true},
      {"memo", "plain words without an extension\n", 0644, true},
      {"song.mp3", "ID3\x03", 0644, true},
      {"sheet.xlsx", "PK\x03\x04", 0644, true},
      {"bundle.zip", "PK\x03\x04", 0644, true},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\n", 0644, false},
      {"run.sh", "#!/bin/sh\necho hi\n", 0644, false},
      {"run", "#!/bin/sh\necho hi\n", 0644, false},
      {"program", elf, 0644, false},
      {"program.png", elf, 0755, false},
      {"notes.txt", "plain words\n", 0755, false},
      {"notes2.txt", "plain words\n", 0744, false},
      {"page.html", "<!doctype html><script>alert(1)</script>", 0644, false},
      {"page.htm", "<html><body>x</body></html>", 0644, false},
      {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 0644, false},
      {"blob.bin", std::string("\x00\x01\x02\x03", 4), 0644, false},
      {"app.jar", "PK\x03\x04", 0644, false},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(".files/") + c.name;
    put(path, c.bytes);
    // Set after writing, since the mode of a newly created file is cut by the umask while chmod
    // applies the exact bits.
    ASSERT_EQ(chmod((root / path).c_str(), c.mode), 0);
    auto openable = openable_attachment(r(), path);
    EXPECT_EQ(openable.ok, c.opened)
        << c.name << ": " << openable.error << " " << openable->content_type;
    if (!c.opened) {
      EXPECT_FALSE(openable.error.message.empty()) << c.name;
    }
  }
}

// The modes are full st_mode values: 0100000 marks a regular file and the low digits are the
// permissions. 0100711 has execute bits, so even a picture type is refused.
TEST(CheckOpenable, RefusalsSayWhy) {
  EXPECT_TRUE(check_openable("image/webp", 0100644).ok);
  EXPECT_EQ(check_openable("application/x-desktop", 0100644).error.message,
            "files of type application/x-desktop are not opened: only pictures, audio, video, "
            "PDF, plain text, office documents and archives are");
  EXPECT_FALSE(check_openable("image/svg+xml", 0100644).ok);
  EXPECT_FALSE(check_openable("text/html", 0100644).ok);
  EXPECT_EQ(check_openable("image/png", 0100711).error.message, "executable files are not opened");
}

TEST_F(Attachments, CreatesExclusivelyAndMakesTheFolder) {
  fs::remove_all(root / ".files");
  ASSERT_TRUE(create_attachment(r(), ".files/a.png", "first").ok);
  EXPECT_EQ(text(".files/a.png"), "first");
  // Refused with a code of its own, "exists", which callers can use to try another name; the first
  // bytes must survive the attempt.
  const Outcome again = create_attachment(r(), ".files/a.png", "second");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error.code, "exists");
  EXPECT_EQ(text(".files/a.png"), "first");
  // A dangling link of that name is an entry too: nothing is written through it.
  fs::create_symlink(outside / "made.png", root / ".files/link.png");
  EXPECT_EQ(create_attachment(r(), ".files/link.png", "x").error.code, "exists");
  EXPECT_FALSE(fs::exists(outside / "made.png"));
  EXPECT_FALSE(create_attachment(r(), ".files/../escape.png", "x").ok);
  EXPECT_FALSE(fs::exists(root / "escape.png"));
}

// The notes folder removed while the app runs: saving an attachment makes it again, and the
// documents folder above it, instead of failing with "not found".
TEST_F(Attachments, CreatingMakesTheRemovedNotesFolderWithItsParents) {
  // The first pass removes only the notes folder; the second removes its parent and the notes
  // folder with it, so two levels and .files have to be made again.
  for (const fs::path& removed : {root, root.parent_path()}) {
    fs::remove_all(removed);
    const Outcome made = create_attachment(r(), ".files/a.png", "bytes");
    ASSERT_TRUE(made.ok) << removed << ": " << made.error;
    EXPECT_EQ(text(".files/a.png"), "bytes");
    EXPECT_TRUE(fs::is_directory(root));
  }
  // Reading never makes anything.
  fs::remove_all(root);
  EXPECT_EQ(read_attachment(r(), ".files/a.png").error.code, "not_found");
  EXPECT_FALSE(fs::exists(root));
}

TEST_F(Attachments, AFailedWriteLeavesNoPartialFile) {
  // A full disk, made small: past the file size limit a write fails with EFBIG.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that
  // create_attachment can handle.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again afterwards. The 4096 bytes written
  // below cross it after 1024, which is when a partial file could be left behind.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome out = create_attachment(r(), ".files/big.png", std::string(4096, 'x'));
  // Restored before any check, because the limit covers the whole process, including test output
  // sent to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(fs::exists(root / ".files/big.png"));
  // The name is free again for the next try.
  EXPECT_TRUE(create_attachment(r(), ".files/big.png", "x").ok);
}

TEST_F(Attachments, OneNameFromManyThreadsIsCreatedOnceAndNeverReplaced) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes only its own slot and the vector never
  // reallocates under them.
  std::vector<Outcome> outcomes(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    // The index is copied because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Each thread tries the name, then the numbered names after it, as the pages do.
      for (int n = 1;; ++n) {
        const std::string path =
            n == 1 ? ".files/same.png" : ".files/same-" + std::to_string(n) + ".png";
        outcomes[i] = create_attachment(r(), path, "writer " + std::to_string(i));
        // Only "exists" moves on to the next name. Any other error ends the loop, so a broken
        // folder fails the test instead of spinning forever.
        if (outcomes[i].ok || outcomes[i].error.code != "exists") break;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Holds contents, not names: if one writer had replaced another, fewer than 8 different texts
  // would be left.
  std::set<std::string> contents;
  for (const auto& out : outcomes) EXPECT_TRUE(out.ok) << out.error;
  for (const auto& entry : fs::directory_iterator(root / ".files")) {
    if (entry.path().filename().string().starts_with("same")) contents.insert(slurp(entry.path()));
  }
  // Every writer's bytes are in a file of their own: none replaced another.
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace quillet::notes
