/*
 * Turns a path into its real, symlink-free form and accepts it only below one of the root folders.
 * The constructor and both resolve methods go through real_path_allowing_missing, so
 * is_same_or_inside can compare paths and roots as plain text. resolve follows the whole path,
 * while resolve_entry follows only the parent folder and appends the last name untouched. Refusals
 * come back as error texts that begin with "forbidden path:". A separate check at the end limits
 * page navigation to the app's origin.
 */
#include "core/bridge/file_scope.h"

#include <limits.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace quillet::shell {
namespace {

// The parts are views into `path`, which must outlive them. Empty parts and "." are dropped, but
// ".." is kept for the caller to refuse: "/a//./b/" gives "a" and "b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

std::string child(const std::string& parent, std::string_view name) {
  // Below "/" no second slash is added, as "//name" would not match a root by text.
  return parent == "/" ? "/" + std::string(name) : parent + "/" + std::string(name);
}

void set(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

// Compares text only, so both sides must already be normalised. For the root "/a/b" the character
// at index 4 decides: "/a/b/c" has a slash there, "/a/b2" has not. The root "/" needs its own case
// because "/etc" has no slash at index 1.
bool is_same_or_inside(std::string_view path, std::string_view root) {
  if (root.empty()) return false;
  if (root == "/") return !path.empty() && path.front() == '/';
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

// Walks from "/" one component at a time, so that a link is replaced by its target before the next
// name is appended: if "/a/link" points to the folder "/b", "/a/link/x" becomes "/b/x". Success
// never gives an empty string, which is why callers can read empty as failure.
std::string real_path_allowing_missing(std::string_view path, std::string* error) {
  if (path.empty() || path.front() != '/')
    return set(error, "path must be absolute"), std::string();
  if (path.find('\0') != std::string_view::npos)
    return set(error, "path holds a NUL character"), std::string();
  const auto parts = components(path);
  std::string current = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return set(error, "path may not hold \"..\""), std::string();
    std::string candidate = child(current, parts[i]);
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) {
      // Nothing exists from here on, so nothing further can be a symlink: the rest is literal.
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        // Kept in the literal rest, ".." would defeat the text comparison: "/root/new/../../x"
        // begins with "/root/" but means "/x".
        if (parts[j] == "..") return set(error, "path may not hold \"..\""), std::string();
        candidate = child(candidate, parts[j]);
      }
      return candidate;
    }
    if (S_ISLNK(info.st_mode)) {
      // realpath follows the whole chain of links and returns a malloc'd buffer, hence std::free.
      // It gives null for a dangling link or a loop.
      std::unique_ptr<char, decltype(&std::free)> resolved(realpath(candidate.c_str(), nullptr),
                                                           &std::free);
      if (!resolved) return set(error, "path leads through a broken symlink"), std::string();
      current = resolved.get();
    } else {
      current = std::move(candidate);
    }
  }
  return current;
}

FileScope::FileScope(std::vector<std::string> roots) {
  for (const auto& root : roots) {
    std::string real = real_path_allowing_missing(root);
    // A root that can't be resolved, such as a relative one, is left out; with no roots left,
    // every path is refused.
    if (!real.empty()) roots_.push_back(std::move(real));
  }
}

Result<std::string> FileScope::resolve(std::string_view path) const {
  std::string error;
  std::string real = real_path_allowing_missing(path, &error);
  if (real.empty()) return error_text("forbidden path: " + error);
  for (const auto& root : roots_) {
    if (is_same_or_inside(real, root)) return real;
  }
  return error_text("forbidden path: outside the folders the app may reach");
}

Result<std::string> FileScope::resolve_entry(std::string_view path) const {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, so "/notes/link/" splits into "/notes" and "link". The path
  // "/" leaves an empty name and is refused below.
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return error_text("forbidden path: path must be absolute");
  const std::string_view name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return error_text("forbidden path: the path names no entry");
  std::string error;
  // For "/x" the part before the slash is empty and would be refused as relative, so "/" is passed
  // instead.
  std::string folder = real_path_allowing_missing(slash == 0 ? "/" : path.substr(0, slash), &error);
  if (folder.empty()) return error_text("forbidden path: " + error);
  // real_path_allowing_missing saw only the folder, so the name needs its own NUL check.
  if (name.find('\0') != std::string_view::npos)
    return error_text("forbidden path: path holds a NUL character");
  std::string entry = child(folder, name);
  for (const auto& root : roots_) {
    if (is_same_or_inside(entry, root)) return entry;
  }
  return error_text("forbidden path: outside the folders the app may reach");
}

bool is_navigation_allowed(std::string_view uri) {
  constexpr std::string_view kOrigin = "app://localhost";
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  // "app://localhost.evil" or "app://localhost@x" name another host; only a path, query or
  // fragment may follow the origin.
  return uri.size() == kOrigin.size() || uri[kOrigin.size()] == '/' || uri[kOrigin.size()] == '?' ||
         uri[kOrigin.size()] == '#';
}

}  // namespace quillet::shell
