#pragma once

#include <string>

namespace quillet::shell {

inline constexpr const char* kAppIdentifier = "com.orvane.quillet";
inline constexpr const char* kProductName = "Quillet";

// The app's own folders: the XDG config, data and cache folders under the identifier.
std::string app_config_dir();
std::string app_data_dir();
std::string app_cache_dir();
// The notes folder: "Quillet" in the XDG documents folder ("$HOME/Documents" when unset).
std::string notes_dir();

}  // namespace quillet::shell
