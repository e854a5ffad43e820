#pragma once

// Removing the app from this computer: where the running copy is installed, which paths belong
// to the app, the guards every path passes before anything is removed, and what is left for the
// exit script once the app has stopped. The GIO and process adapters live in src/uninstall.

#include <sys/types.h>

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

// Removes a path without following any link: a link is removed as a link, a folder with all
// it holds (links inside are removed, never followed). A path that does not exist is done.
Result<> remove_path(const std::string& path);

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

// The script that outlives the app: waits for it to end (at most 300 × 0.2 s) and removes the
// paths it is given. Paths travel only as arguments.
extern const char kExitScript[];
std::vector<std::string> exit_script_argv(pid_t app, const std::vector<std::string>& paths);

struct FinishPorts {
  std::function<void(const std::string& path)> reveal;
  std::function<void(const std::vector<std::string>& argv)> spawn;
};

// Takes the pending uninstall out of the state (so it is finished exactly once) and carries it
// out: reveals the install when it could not be trashed, then starts the exit script when there
// are paths to remove.
void finish_pending(Shared<UninstallState>& state, pid_t app, const FinishPorts& ports);

}  // namespace quillet::uninstall
