#include "core/uninstall/uninstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/context.h"
#include "core/fd.h"
#include "core/json_limits.h"
#include "core/os_error.h"

namespace quillet::uninstall {

namespace {

constexpr std::string_view kIdentifier = kAppIdentifier;
// A manifest is a few hundred bytes; anything much larger is not one.
constexpr JsonLimits kManifestLimits{64 * 1024, 8};

std::string_view last_part(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool named_for_app(std::string_view name) {
  return name == kIdentifier ||
         (name.size() > kIdentifier.size() && name.substr(0, kIdentifier.size()) == kIdentifier &&
          name[kIdentifier.size()] == '.');
}

// Inside `folder` (both resolved), not the folder itself.
bool strictly_inside(std::string_view path, std::string_view folder) {
  if (folder == "/") return false;
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

bool inside_or_equal(std::string_view path, std::string_view folder) {
  return path == folder || strictly_inside(path, folder);
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > limit) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

// Empties the folder open on `dir` and leaves it in place. Every entry is looked at through the
// folder's descriptor without following links, so a link swapped in while this runs is removed
// as a link and never leads out of the tree. Returns the first errno that stopped a removal
// (0 when none); the rest of the tree is still tried.
int empty_folder(int dir, int depth) {
  if (depth > 256) return ELOOP;
  const int own = ::dup(dir);
  if (own < 0) return errno;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(own), ::closedir);
  if (!listing) {
    const int error = errno;
    ::close(own);
    return error;
  }
  int first_error = 0;
  auto note = [&](int error) {
    if (first_error == 0) first_error = error;
  };
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child(::openat(dir, entry->d_name,
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        if (errno != ENOENT) note(errno);
        continue;
      }
      if (const int error = empty_folder(child.get(), depth + 1)) note(error);
      if (::unlinkat(dir, entry->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno);
    } else if (::unlinkat(dir, entry->d_name, 0) != 0 && errno != ENOENT) {
      note(errno);
    }
    errno = 0;
  }
  if (errno != 0) note(errno);
  return first_error;
}

json text_list(const std::vector<std::string>& texts) {
  json list = json::array();
  for (const auto& text : texts) list.push_back(text);
  return list;
}

}  // namespace

std::string_view place_name(Place place) {
  switch (place) {
    case Place::Installed:
      return "installed";
    case Place::SystemWide:
      return "diskImage";
    case Place::NotInstalled:
      break;
  }
  return "notInstalled";
}

std::optional<std::string> resolved_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool manifest_names_app(std::string_view text) {
  const auto manifest = parse_json_within(text, kManifestLimits);
  if (!manifest || !manifest->is_object()) return false;
  const auto it = manifest->find("identifier");
  return it != manifest->end() && it->is_string() && it->get<std::string>() == kIdentifier;
}

std::optional<InstallFolder> read_install_folder(const std::string& executable) {
  const auto exe = resolved_path(executable);
  if (!exe) return std::nullopt;
  InstallFolder folder;
  folder.path = parent_of(*exe);
  struct stat st {};
  if (::stat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  folder.owner = st.st_uid;
  const auto manifest =
      read_small_file(folder.path + "/" + std::string(kInstallManifest), kManifestLimits.max_bytes);
  folder.manifest_names_app = manifest && manifest_names_app(*manifest);
  return folder;
}

Place classify_install(const std::optional<InstallFolder>& folder, const std::string& home,
                       uid_t user) {
  if (!folder || !folder->manifest_names_app || !named_for_app(last_part(folder->path))) {
    return Place::NotInstalled;
  }
  const auto resolved_home = resolved_path(home);
  const bool in_home = resolved_home && strictly_inside(folder->path, *resolved_home);
  return in_home && folder->owner == user ? Place::Installed : Place::SystemWide;
}

std::optional<std::string> home_folder(const char* env_home, const char* account_home) {
  for (const char* candidate : {env_home, account_home}) {
    if (!candidate || candidate[0] != '/') continue;
    std::string home(candidate);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home != "/") return home;
  }
  return std::nullopt;
}

std::vector<std::string> data_paths(const BaseFolders& folders) {
  std::vector<std::string> paths;
  for (const auto* base : {&folders.config, &folders.data, &folders.cache, &folders.state}) {
    paths.push_back(*base + "/" + std::string(kIdentifier));
  }
  return paths;
}

std::vector<std::string> export_paths(const std::string& data_home) {
  std::vector<std::string> paths{data_home + "/applications/" + std::string(kIdentifier) +
                                 ".desktop"};
  // Icons of every size the install may have exported. glob gives only names that exist; the
  // pattern's fixed parts are ours, and the data folder's own characters are escaped.
  std::string escaped;
  for (const char c : data_home) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped += '\\';
    escaped += c;
  }
  const std::string pattern =
      escaped + "/icons/hicolor/*/apps/" + std::string(kIdentifier) + ".*";
  glob_t found{};
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  return paths;
}

Result<std::string> check_removable(const std::string& path, const std::string& home) {
  if (path.empty() || path.front() != '/') return error_text("not an absolute path");
  std::string_view rest(path);
  rest.remove_prefix(1);
  while (true) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      return error_text("the path has an empty, \".\" or \"..\" part");
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const auto name = last_part(path);
  if (!named_for_app(name)) return error_text("not named for the app");
  const auto resolved_home = resolved_path(home);
  if (!resolved_home || *resolved_home == "/") return error_text("no usable home folder");
  const auto parent = resolved_path(parent_of(path));
  if (!parent) {
    if (errno == ENOENT || errno == ENOTDIR) return coded_error("absent", "does not exist");
    return error_text(os_error(errno));
  }
  std::string target = *parent == "/" ? "/" + std::string(name) : *parent + "/" + std::string(name);
  if (!inside_or_equal(*parent, *resolved_home) || !strictly_inside(target, *resolved_home)) {
    return error_text("outside the home folder");
  }
  return target;
}

std::string shown_path(const std::string& path, const std::string& home) {
  if (strictly_inside(path, home)) return "~/" + path.substr(home.size() + 1);
  return path;
}

Result<> remove_path(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Unit{};
    return os_failure(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_failure(errno);
    return Unit{};
  }
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ENOENT) return Unit{};
    return os_failure(errno);
  }
  const int error = empty_folder(dir.get(), 0);
  dir.reset();
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return os_failure(error ? error : errno);
  return Unit{};
}

UninstallResult run_uninstall(const UninstallRequest& request, const UninstallPorts& ports) {
  UninstallResult result;
  result.place = request.place;
  if (request.place == Place::NotInstalled) return result;

  PendingUninstall pending;
  // Removes one of the app's paths now; whatever the guards refuse or the removal leaves is
  // named to the user. Returns the guarded path for the exit script, nothing when refused.
  auto remove_now = [&](const std::string& path) -> std::optional<std::string> {
    const auto checked = check_removable(path, request.home);
    if (!checked) {
      if (checked.error.code != "absent") result.not_removed.push_back(path);
      return std::nullopt;
    }
    if (!remove_path(*checked)) result.not_removed.push_back(shown_path(path, request.home));
    return *checked;
  };

  if (!request.keep_data) {
    for (const auto& path : request.data_paths) {
      if (auto guarded = remove_now(path)) pending.delete_paths.push_back(std::move(*guarded));
    }
    if (ports.delete_secret) {
      ports.delete_secret("sync-session");
      ports.delete_secret("account-key");
    }
  }

  if (request.place == Place::Installed) {
    result.bundle_found = true;
    for (const auto& path : request.export_paths) remove_now(path);
    if (ports.trash && ports.trash(request.install_folder)) {
      result.app_trashed = true;
    } else {
      result.revealed = true;
      pending.reveal = request.install_folder;
    }
  }
  result.pending = std::move(pending);
  return result;
}

std::string outcome_text(const UninstallResult& result) {
  // Built as text: a JSON object would sort its keys, and the page reads them in this order.
  return "{\"place\":" + dump_json(std::string(place_name(result.place))) +
         ",\"bundleFound\":" + (result.bundle_found ? "true" : "false") +
         ",\"appTrashed\":" + (result.app_trashed ? "true" : "false") +
         ",\"revealed\":" + (result.revealed ? "true" : "false") +
         ",\"notRemoved\":" + dump_json(text_list(result.not_removed)) + "}";
}

const char kExitScript[] =
    "pid=$1; shift; i=0\n"
    "while kill -0 \"$pid\" 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.2; i=$((i+1)); done\n"
    "rm -rf -- \"$@\"";

std::vector<std::string> exit_script_argv(pid_t app, const std::vector<std::string>& paths) {
  std::vector<std::string> argv{"/bin/sh", "-c", kExitScript, "sh", std::to_string(app)};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return argv;
}

void finish_pending(Shared<UninstallState>& state, pid_t app, const FinishPorts& ports) {
  auto pending = state.with([](UninstallState& s) {
    auto taken = std::move(s.pending);
    s.pending.reset();
    return taken;
  });
  if (!pending) return;
  if (pending->reveal && ports.reveal) ports.reveal(*pending->reveal);
  if (!pending->delete_paths.empty() && ports.spawn) {
    ports.spawn(exit_script_argv(app, pending->delete_paths));
  }
}

}  // namespace quillet::uninstall
