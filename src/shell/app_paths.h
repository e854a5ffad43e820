#pragma once

#include <string>

#include "core/context.h"

namespace quillet::shell {

using quillet::kAppIdentifier;
using quillet::kProductName;

// The app's own folders: the XDG config, data and cache folders under the identifier.
std::string app_config_dir();
std::string app_data_dir();
std::string app_cache_dir();
// The XDG documents folder, "$HOME/Documents" when unset.
std::string documents_dir();
// The notes folder: "Quillet" in the documents folder.
std::string notes_dir();
// Log files: "logs" in the app's data folder.
std::string app_log_dir();

}  // namespace quillet::shell
