/*
 * Both commands pass the app's data folder, looked up anew on each call, so reads and writes
 * address the same place.
 */
#include "lib/host_commands.h"
#include "shell/app_paths.h"
#include "store/host_store.h"

namespace quillet {

Outcome HostCommands::store_get(const Call&, const std::string& key, bool secret) {
  return store::store_get(shell::app_data_dir(), key, secret);
}

Outcome HostCommands::store_set(const Call&, const std::string& key,
                                const std::optional<std::string>& value, bool secret) {
  return store::store_set(shell::app_data_dir(), key, value, secret);
}

}  // namespace quillet
