/*
 * Composes the app's folder paths from GLib's user directories; nothing here creates a folder or
 * checks that it exists.
 */
#include "shell/app_paths.h"

#include <glib.h>

#include "shell/gobject_ptr.h"

namespace quillet::shell {
namespace {

std::string join(const char* base, const char* name) {
  // g_build_filename allocates; GCharPtr frees it after the copy.
  GCharPtr path(g_build_filename(base, name, nullptr));
  return path.get();
}

}  // namespace

std::string app_config_dir() { return join(g_get_user_config_dir(), kAppIdentifier); }
std::string app_data_dir() { return join(g_get_user_data_dir(), kAppIdentifier); }
std::string app_cache_dir() { return join(g_get_user_cache_dir(), kAppIdentifier); }

std::string documents_dir() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib gives null when no documents folder is configured; with home /home/u the result is then
  // /home/u/Documents.
  if (documents && *documents) return documents;
  return join(g_get_home_dir(), "Documents");
}

std::string notes_dir() { return join(documents_dir().c_str(), kProductName); }

std::string app_log_dir() { return join(app_data_dir().c_str(), "logs"); }

}  // namespace quillet::shell
