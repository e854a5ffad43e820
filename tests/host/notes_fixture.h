/*
 * Gives each test its own temporary notes root and helpers to write, read and list files in it.
 * `SetUp` makes the base and `outside` but not `root`, which appears on the first `put` or when
 * the code under test creates it; `TearDown` deletes the whole base.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillet::notes::testing {

namespace fs = std::filesystem;

// A throwaway notes root: <tmp>/Documents/Quillet, with a folder outside it.
class NotesFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/quillet-notes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = fs::canonical(pattern);
    root = base / "Documents/Quillet";
    outside = base / "outside";
    fs::create_directories(outside);
  }
  void TearDown() override { fs::remove_all(base); }

  // Missing parents are created and an existing file is overwritten. `relative` must not be
  // absolute, or `/` would drop `root`.
  void put(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  // A missing file reads as an empty string.
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string text(const fs::path& relative) const { return slurp(root / relative); }
  // Every entry below `folder`, relative, sorted ("a", "a/b.md", …).
  std::vector<std::string> tree(const fs::path& folder) const {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (auto& e : fs::recursive_directory_iterator(folder))
      out.push_back(e.path().lexically_relative(folder).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path base, root, outside;
};

}  // namespace quillet::notes::testing
