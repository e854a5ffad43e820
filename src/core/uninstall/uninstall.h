#pragma once

// Removing the app from this computer: where the running copy is installed, which paths belong
// to the app, the guards every path passes before anything is removed, and what is left for the
// exit script once the app has stopped. The GIO and process adapters live in src/uninstall.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pending_uninstall.h"
#include "core/result.h"

namespace quillet::uninstall {

// Where the running executable is installed. The page knows four values; "translocated" has no
// counterpart here and is never given.
//   Installed    a copy the user installed for themselves: a folder inside the home folder,
//                owned by the user, named with the identifier and holding a manifest naming it
//   SystemWide   the same layout owned by root or another user (given as "diskImage"): the
//                data go, the app stays, and the dialog says to remove the package
//   NotInstalled anything else, such as a build folder: nothing is done
enum class Place { NotInstalled, SystemWide, Installed };
std::string_view place_name(Place place);

// The name of the install folder and of the manifest inside it.
inline constexpr std::string_view kInstallManifest = "install.json";

// What is known of the folder holding the running executable.
struct InstallFolder {
  std::string path;  // resolved, absolute
  uid_t owner = 0;
  bool manifest_names_app = false;
};

// Reads the folder of `executable` (resolved) and its manifest; nothing when it cannot be read.
std::optional<InstallFolder> read_install_folder(const std::string& executable);

// Whether a manifest's text names the app: a JSON object whose "identifier" is the identifier.
bool manifest_names_app(std::string_view text);

Place classify_install(const std::optional<InstallFolder>& folder, const std::string& home,
                       uid_t user);

// HOME when it is absolute and not "/", else the account record's folder under the same rule.
std::optional<std::string> home_folder(const char* env_home, const char* account_home);

// The app's own folder in each XDG base folder, in the order they are removed.
struct BaseFolders {
  std::string config, data, cache, state;
};
std::vector<std::string> data_paths(const BaseFolders& folders);

// The desktop entry and icons the install exported, found under the XDG data folder.
std::vector<std::string> export_paths(const std::string& data_home);

// Every guard a path must pass before it is removed or listed for removal: absolute, without
// empty, "." or ".." parts; its resolved parent inside the resolved home and the path not the
// home itself; its last part the identifier, or the identifier followed by ".". Gives the path
// under its resolved parent, which is what is removed; the refusal says which guard failed, with
// the code "absent" when the parent does not exist (so neither does the path).
Result<std::string> check_removable(const std::string& path, const std::string& home);

// The path with every link resolved; nothing when it does not exist or cannot be read.
std::optional<std::string> resolved_path(const std::string& path);

// "~/" and the path below the home folder, or the path itself when it lies elsewhere.
std::string shown_path(const std::string& path, const std::string& home);

// Removes a path given with every link resolved (as check_removable gives it) without following
// any link: the path is walked from "/" one folder at a time by descriptors, so a link swapped in
// on the way since the checks is refused, not followed; a link at the path itself is removed as
// a link, a folder with all it holds (links inside are removed, never followed). A path that
// does not exist is done.
Result<> remove_path(const std::string& path);

// Whether `path` (resolved) is one of `kept` (resolved) folders, lies inside one or holds one.
bool touches_kept(std::string_view path, const std::vector<std::string>& kept);

// The path with the links of its longest existing part resolved and the rest appended, so a
// folder that does not exist yet can be compared with resolved paths.
std::string resolved_as_far_as_exists(const std::string& path);

// The text of a mimeapps.list without the lines that make the app's own desktop entry, and only
// it, the handler of "quillet:" links; nothing when there is no such line.
std::optional<std::string> without_own_scheme_handler(std::string_view text);
// Rewrites the mimeapps.list at `path` without those lines, in one step; a list that does not
// exist, is not a regular file or holds no such line is left as it is.
Result<> forget_scheme_handler(const std::string& path);

// What `uninstall_app` needs from the desktop.
struct UninstallPorts {
  std::function<bool(const std::string& path)> trash;  // true when moved to the Trash
  std::function<void(std::string_view key)> delete_secret;
};

struct UninstallRequest {
  bool keep_data = false;
  std::string home;
  Place place = Place::NotInstalled;
  std::string install_folder;
  std::vector<std::string> data_paths;
  std::vector<std::string> export_paths;
  // Folders that hold the user's notes: a path that holds one of them or lies inside one is never
  // removed and is named in `notRemoved`.
  std::vector<std::string> kept_folders;
  // The mimeapps.list where the install made the app the handler of its links; empty for none.
  std::string mimeapps_list;
};

struct UninstallResult {
  Place place = Place::NotInstalled;
  bool bundle_found = false, app_trashed = false, revealed = false;
  std::vector<std::string> not_removed;
  // Nothing for "notInstalled": the pending state is then left as it is.
  std::optional<PendingUninstall> pending;
};

UninstallResult run_uninstall(const UninstallRequest& request, const UninstallPorts& ports);

// The command's answer, keys in the order the page reads them.
std::string outcome_text(const UninstallResult& result);

// The executable run with this option first is the removal after exit: it waits for the app's
// processes to end and removes the paths it is given.
inline constexpr std::string_view kRemoveAfterExit = "--remove-after-exit";
// How long it waits for them at most, as 300 rounds of 0.2 s.
inline constexpr std::chrono::milliseconds kExitWaitLimit{60000};

// A process told apart from a later one given the same number: its id and its start time.
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long start = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// The identity of a running process; nothing when it has ended (a zombie has).
std::optional<ProcessIdentity> running_process(pid_t pid);
// The process and every process below it that runs now (the app's web processes among them).
std::vector<ProcessIdentity> process_tree(pid_t root);
// Waits until every one of `processes`, and every process they start meanwhile, has ended, or
// until `limit` has passed; true when they all ended. The calling process is never waited for.
bool wait_for_processes(std::vector<ProcessIdentity> processes, std::chrono::milliseconds limit);

// The arguments of the removal after exit: `executable`, the option, each process as
// "<pid>:<start>", "--", then the paths. Paths travel only as arguments.
std::vector<std::string> exit_remover_argv(const std::string& executable,
                                           const std::vector<ProcessIdentity>& processes,
                                           const std::vector<std::string>& paths);
// The removal after exit, given the arguments after the option; its exit status.
int run_exit_remover(const std::vector<std::string>& args,
                     std::chrono::milliseconds limit = kExitWaitLimit);

struct FinishPorts {
  std::function<void(const std::string& path)> reveal;
  // Starts the removal after exit for the paths.
  std::function<void(const std::vector<std::string>& paths)> spawn;
};

// Takes the pending uninstall out of the state (so it is finished exactly once) and carries it
// out: reveals the install when it could not be trashed, then starts the removal after exit when
// there are paths to remove.
void finish_pending(Shared<UninstallState>& state, const FinishPorts& ports);

}  // namespace quillet::uninstall
