#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "core/notes/note_files.h"
#include "notes_fixture.h"

namespace quillet::notes {
namespace {

using testing::NotesFolderTest;

constexpr int kLinesEach = 100;

// Appends one line the way the notes store saves: read, add, write expecting what was read,
// and on a note that moved on, read again and retry. True once the line is reported saved.
bool append(const NotesFolder& folder, const std::string& line) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    auto read = folder.read_note("Log");
    if (!read.ok || !read.value.is_object()) return false;
    const std::string text = read.value["text"].get<std::string>() + line + "\n";
    auto written = folder.write_note("Log", text, {WriteCheck::Mode::Seen, read.value["version"]});
    if (written.ok) return true;
    if (written.error != kMovedOn) return false;
  }
  return false;
}

// One writer appends lines while another process rewrites the same note in a loop, and a third
// reads the file as any program would: every read shows a whole text, and no saved line is lost.
TEST_F(NotesFolderTest, ConcurrentWritersNeverTearTheFileNorLoseASavedLine) {
  put("Log.md", "");
  NotesFolder folder(root.string());

  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    NotesFolder own(root.string());
    for (int i = 0; i < kLinesEach; ++i) {
      if (!append(own, "B" + std::to_string(i))) _exit(1);
    }
    _exit(0);
  }

  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    const std::regex whole("([AB][0-9]+\n)*");
    while (!done) {
      const std::string text = slurp(root / "Log.md");
      ++reads;
      if (!std::regex_match(text, whole)) ++torn;
    }
  });

  std::vector<std::string> saved;
  for (int i = 0; i < kLinesEach; ++i) {
    const std::string line = "A" + std::to_string(i);
    if (append(folder, line)) saved.push_back(line);
  }
  int status = 0;
  waitpid(other, &status, 0);
  done = true;
  reader.join();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed";
  EXPECT_EQ(saved.size(), std::size_t{kLinesEach});
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  std::multiset<std::string> lines;
  std::stringstream final(text("Log.md"));
  for (std::string line; std::getline(final, line);) lines.insert(line);
  for (int i = 0; i < kLinesEach; ++i) {
    EXPECT_EQ(lines.count("A" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(lines.count("B" + std::to_string(i)), 1u) << i;
  }
  EXPECT_EQ(tree(root), std::vector<std::string>{"Log.md"});  // no temporary file left behind
}

}  // namespace
}  // namespace quillet::notes
