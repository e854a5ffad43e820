#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillet::shell {

// Where a window's file operations may reach: each root folder itself and everything below it.
// Pure file-system logic (no GTK); roots may not exist yet.
class FileScope {
 public:
  explicit FileScope(std::vector<std::string> roots);

  // Normalises the path and resolves its symlinks, then checks it lies in one of the roots.
  // Relative paths, ".." components and symlinks that lead out of the scope are refused, as is
  // a symlink whose target does not exist (writing through it would create a file elsewhere).
  // The real path, symlinks resolved.
  Result<std::string> resolve(std::string_view path) const;

  // The entry a path names, for operations on the entry itself (remove, rename): the folders
  // on the way are resolved as above, the last component is kept as it is, so a symbolic link
  // there is the link and never what it points to. The entry must lie in one of the roots.
  Result<std::string> resolve_entry(std::string_view path) const;

  const std::vector<std::string>& roots() const { return roots_; }

 private:
  std::vector<std::string> roots_;  // resolved the same way as the paths they are compared with
};

// True when `path` is `root` or lies below it, compared by whole components ("/a/b2" is not
// inside "/a/b").
bool is_same_or_inside(std::string_view path, std::string_view root);

// Resolves every symlink of an absolute path without requiring its end to exist; empty when the
// path is relative, holds "..", or runs into a dangling symlink or a loop.
std::string real_path_allowing_missing(std::string_view path, std::string* error = nullptr);

// A page may only navigate within the app's own origin; everything else goes through the opener.
bool is_navigation_allowed(std::string_view uri);

}  // namespace quillet::shell
