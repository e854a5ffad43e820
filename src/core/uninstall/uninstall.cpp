#include "core/uninstall/uninstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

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
      Fd child(::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

// A mimeapps.list is a few kilobytes; one far larger is not ours to rewrite.
constexpr std::size_t kMaxMimeAppsBytes = 1 << 20;

// The parts of an absolute path; nothing when it is not one or has an empty, "." or ".." part.
std::optional<std::vector<std::string>> path_parts(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  std::vector<std::string> parts;
  path.remove_prefix(1);
  while (true) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

struct ProcessStat {
  char state = 0;
  pid_t ppid = 0;
  unsigned long long start = 0;
};

// The fields of /proc/<pid>/stat that tell a process apart: its state, its parent and its start
// time. The name in parentheses may hold anything, so the fields are read after its last ")".
std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  const auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::istringstream fields{std::string(text.substr(close + 1))};
  ProcessStat stat;
  std::string skip;
  fields >> stat.state >> stat.ppid;
  // pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
  // priority nice num_threads itrealvalue, then starttime.
  for (int k = 0; k < 17; ++k) fields >> skip;
  fields >> stat.start;
  if (!fields) return std::nullopt;
  return stat;
}

// A /proc file, which tells no size of its own; nothing when the process has gone.
std::optional<std::string> read_proc_stat(std::string_view pid) {
  Fd fd(::open(("/proc/" + std::string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char chunk[1024];
  while (text.size() < 8192) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// Every process running now (zombies left out), by id.
std::vector<std::pair<pid_t, ProcessStat>> process_table() {
  std::vector<std::pair<pid_t, ProcessStat>> table;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return table;
  while (const dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const auto text = read_proc_stat(entry->d_name);
    if (!text) continue;
    const auto stat = parse_process_stat(*text);
    if (stat && stat->state != 'Z' && stat->state != 'X')
      table.emplace_back(static_cast<pid_t>(pid), *stat);
  }
  return table;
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
  const std::string pattern = escaped + "/icons/hicolor/*/apps/" + std::string(kIdentifier) + ".*";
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
  const auto parts = path_parts(path);
  if (!parts) return error_text("not an absolute path without empty, \".\" or \"..\" parts");
  Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    Fd next(
        ::openat(dir.get(), (*parts)[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno == ENOENT) return Unit{};
      // ELOOP or ENOTDIR: something else than the checked folder stands on the way now.
      return os_failure(errno);
    }
    dir = std::move(next);
  }
  const char* name = parts->back().c_str();
  struct stat st {};
  if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Unit{};
    return os_failure(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dir.get(), name, 0) != 0 && errno != ENOENT) return os_failure(errno);
    return Unit{};
  }
  Fd folder(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    if (errno == ENOENT) return Unit{};
    return os_failure(errno);
  }
  const int error = empty_folder(folder.get(), 0);
  folder.reset();
  if (::unlinkat(dir.get(), name, AT_REMOVEDIR) != 0 && errno != ENOENT)
    return os_failure(error ? error : errno);
  return Unit{};
}

bool touches_kept(std::string_view path, const std::vector<std::string>& kept) {
  for (const auto& folder : kept) {
    if (inside_or_equal(path, folder) || strictly_inside(folder, path)) return true;
  }
  return false;
}

std::string resolved_as_far_as_exists(const std::string& path) {
  std::string head = path;
  std::vector<std::string> tail;
  while (true) {
    if (auto resolved = resolved_path(head)) {
      std::string out = *resolved;
      for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        if (*it == "..") {
          out = parent_of(out);
        } else if (!it->empty() && *it != ".") {
          out += (out == "/" ? "" : "/") + *it;
        }
      }
      return out;
    }
    if (head.empty() || head == "/" || head.find('/') == std::string::npos) return path;
    tail.emplace_back(last_part(head));
    head = parent_of(head);
  }
}

std::optional<std::string> without_own_scheme_handler(std::string_view text) {
  const std::string own_entry = std::string(kIdentifier) + ".desktop";
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    return s;
  };
  // Only the sections where a default or an association is set, only the key of our scheme, and
  // only when our entry is all it names: another program's choice is not ours to drop.
  auto ours = [&](std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "x-scheme-handler/quillet")
      return false;
    std::string_view value = trimmed(line.substr(eq + 1));
    while (!value.empty() && value.back() == ';') value.remove_suffix(1);
    return value == own_entry;
  };
  std::string out;
  bool in_section = false, changed = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line =
        text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    const std::string_view bare = trimmed(line.substr(0, line.find('\n')));
    if (bare.starts_with("[")) {
      in_section = bare == "[Default Applications]" || bare == "[Added Associations]";
    } else if (in_section && ours(bare)) {
      changed = true;
      continue;
    }
    out += line;
  }
  if (!changed) return std::nullopt;
  return out;
}

Result<> forget_scheme_handler(const std::string& path) {
  const auto text = read_small_file(path, kMaxMimeAppsBytes);
  if (!text) return Unit{};
  const auto kept = without_own_scheme_handler(*text);
  if (!kept) return Unit{};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_failure(errno);
  // Beside the list, so the new text replaces it in one rename.
  std::string tmp = parent_of(path) + "/.mimeapps.list." + std::to_string(::getpid()) + ".tmp";
  Fd file(
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (!file.valid()) return os_failure(errno);
  auto fail = [&](int error) {
    ::unlink(tmp.c_str());
    return os_failure(error);
  };
  if (!write_all(file.get(), *kept) || ::fsync(file.get()) != 0) return fail(errno);
  if (::close(file.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  return Unit{};
}

UninstallResult run_uninstall(const UninstallRequest& request, const UninstallPorts& ports) {
  UninstallResult result;
  result.place = request.place;
  if (request.place == Place::NotInstalled) return result;

  PendingUninstall pending;
  std::vector<std::string> kept;
  for (const auto& folder : request.kept_folders) kept.push_back(resolved_as_far_as_exists(folder));
  // Removes one of the app's paths now; whatever the guards refuse or the removal leaves is
  // named to the user. Returns the guarded path for the exit script, nothing when refused.
  auto remove_now = [&](const std::string& path) -> std::optional<std::string> {
    const auto checked = check_removable(path, request.home);
    if (!checked) {
      if (checked.error.code != "absent") result.not_removed.push_back(path);
      return std::nullopt;
    }
    // The user's notes may lie inside one of the app's folders (or one inside the notes): that
    // folder stays whole, now and after exit.
    if (touches_kept(*checked, kept)) {
      result.not_removed.push_back(shown_path(path, request.home));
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
    // The handler line points at the desktop entry just removed; a failure leaves a line that
    // names nothing.
    if (!request.mimeapps_list.empty()) (void)forget_scheme_handler(request.mimeapps_list);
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

std::optional<ProcessIdentity> running_process(pid_t pid) {
  const auto text = read_proc_stat(std::to_string(pid));
  if (!text) return std::nullopt;
  const auto stat = parse_process_stat(*text);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return ProcessIdentity{pid, stat->start};
}

std::vector<ProcessIdentity> process_tree(pid_t root) {
  std::vector<ProcessIdentity> tree;
  const auto self = running_process(root);
  if (!self) return tree;
  tree.push_back(*self);
  const auto table = process_table();
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, stat] : table) {
      if (stat.ppid == tree[i].pid) tree.push_back({pid, stat.start});
    }
  }
  return tree;
}

bool wait_for_processes(std::vector<ProcessIdentity> processes, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const pid_t self = ::getpid();
  while (true) {
    // A process started by one still running is waited for too: WebKit may start a web process
    // while the app shuts down. Only the ones alive now can be anybody's parent.
    std::erase_if(processes, [&](const ProcessIdentity& p) {
      const auto now = running_process(p.pid);
      return p.pid == self || !now || now->start != p.start;
    });
    if (processes.empty()) return true;
    for (const auto& [pid, stat] : process_table()) {
      if (pid == self) continue;
      const bool child = std::any_of(processes.begin(), processes.end(),
                                     [&](const ProcessIdentity& p) { return p.pid == stat.ppid; });
      const bool known = std::any_of(processes.begin(), processes.end(),
                                     [&](const ProcessIdentity& p) { return p.pid == pid; });
      if (child && !known) processes.push_back({pid, stat.start});
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::vector<std::string> exit_remover_argv(const std::string& executable,
                                           const std::vector<ProcessIdentity>& processes,
                                           const std::vector<std::string>& paths) {
  std::vector<std::string> argv{executable, std::string(kRemoveAfterExit)};
  for (const auto& p : processes)
    argv.push_back(std::to_string(p.pid) + ":" + std::to_string(p.start));
  argv.emplace_back("--");
  argv.insert(argv.end(), paths.begin(), paths.end());
  return argv;
}

int run_exit_remover(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::vector<ProcessIdentity> processes;
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    const auto& arg = args[i];
    const auto colon = arg.find(':');
    char* end = nullptr;
    const long pid = std::strtol(arg.c_str(), &end, 10);
    if (colon == std::string::npos || end != arg.c_str() + colon || pid <= 0) return 2;
    const unsigned long long start = std::strtoull(arg.c_str() + colon + 1, &end, 10);
    if (*end != '\0') return 2;
    processes.push_back({static_cast<pid_t>(pid), start});
  }
  if (i == args.size()) return 2;
  // The app's pages may still write into its folders until their processes end; after the
  // limit the paths go anyway.
  wait_for_processes(std::move(processes), limit);
  int status = 0;
  for (++i; i < args.size(); ++i) {
    // Only the app's own names, walked afresh from "/" by remove_path: nothing found on the way
    // that differs from the checked path is followed.
    if (!named_for_app(last_part(args[i])) || !remove_path(args[i])) status = 1;
  }
  return status;
}

void finish_pending(Shared<UninstallState>& state, const FinishPorts& ports) {
  auto pending = state.with([](UninstallState& s) {
    auto taken = std::move(s.pending);
    s.pending.reset();
    return taken;
  });
  if (!pending) return;
  if (pending->reveal && ports.reveal) ports.reveal(*pending->reveal);
  if (!pending->delete_paths.empty() && ports.spawn) ports.spawn(pending->delete_paths);
}

}  // namespace quillet::uninstall
