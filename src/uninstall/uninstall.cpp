// The uninstall commands in the running app: GIO moves the install to the Trash and shows it when
// that fails, and the removal after exit is started as a process of its own that outlives the
// app.

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/uninstall/uninstall.h"
#include "lib/host_commands.h"
#include "shell/app_paths.h"
#include "shell/gobject_ptr.h"
#include "store/secret_store.h"
#include "uninstall/finish.h"

extern char** environ;

namespace quillet {

namespace {

using shell::GErrorOut;
using shell::GObjectPtr;

std::optional<std::string> account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

bool move_to_trash(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GErrorOut error;
  return g_file_trash(file.get(), nullptr, error.out());
}

bool open_uri(const std::string& uri) {
  GErrorOut error;
  return g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out());
}

// Shows the item selected in the file manager when one answers on the session bus, else opens
// the folder that holds it. Waits for the answer, so the item is shown before the app is gone.
void reveal(const std::string& path) {
  shell::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return;
  GErrorOut bus_error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
  if (bus) {
    const gchar* items[] = {uri.get(), nullptr};
    GErrorOut error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out());
    if (reply) {
      g_variant_unref(reply);
      return;
    }
  }
  shell::GCharPtr folder(g_path_get_dirname(path.c_str()));
  shell::GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (folder_uri) open_uri(folder_uri.get());
}

// Starts the removal after exit in a session of its own with nothing on its standard streams and no
// descriptor of the app's, and does not wait for it: it must outlive the app.
void spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attr) != 0) return;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return;
  }
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  if (posix_spawn(&child, args[0], &actions, &attr, args.data(), environ) != 0) {
    std::fprintf(stderr, "uninstall: could not start the clean-up after exit\n");
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

}  // namespace

namespace uninstall {

void finish_pending_uninstall(App& app) {
  if (!app.states) return;
  finish_pending(app.states->get<UninstallState>(),
                 FinishPorts{.reveal = reveal, .spawn = [](const std::vector<std::string>& paths) {
                               // The app's own executable, even once it lies in the Trash; it
                               // waits for the app and every process under it, web processes
                               // included.
                               spawn_detached(exit_remover_argv("/proc/self/exe",
                                                                process_tree(::getpid()), paths));
                             }});
}

}  // namespace uninstall

Outcome HostCommands::uninstall_app(const Call&, bool keep_data) {
  using namespace uninstall;
  const auto account = account_home();
  const auto home = home_folder(std::getenv("HOME"), account ? account->c_str() : nullptr);
  if (!home) return failure("could not find the home folder");

  const auto folder = read_install_folder("/proc/self/exe");
  UninstallRequest request;
  request.keep_data = keep_data;
  request.home = *home;
  request.place = classify_install(folder, *home, ::getuid());
  if (folder) request.install_folder = folder->path;
  request.data_paths = data_paths(BaseFolders{g_get_user_config_dir(), g_get_user_data_dir(),
                                              g_get_user_cache_dir(), g_get_user_state_dir()});
  if (request.place == Place::Installed) request.export_paths = export_paths(g_get_user_data_dir());
  request.kept_folders = {shell::notes_dir()};
  request.mimeapps_list = std::string(g_get_user_config_dir()) + "/mimeapps.list";

  auto result = run_uninstall(request, UninstallPorts{.trash = move_to_trash,
                                                      .delete_secret = [](std::string_view key) {
                                                        // A missing keyring leaves nothing to delete.
                                                        (void)store::delete_secret(key);
                                                      }});
  if (result.pending) {
    app_.states->get<UninstallState>().with(
        [&](UninstallState& state) { state.pending = std::move(result.pending); });
  }
  return success_text(outcome_text(result));
}

Outcome HostCommands::finish_uninstall(const Call&) {
  uninstall::finish_pending_uninstall(app_);
  g_application_quit(G_APPLICATION(app_.gtk));
  return success();
}

}  // namespace quillet
