#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace quillet::store {

// The bodies of the commands store_get and store_set: the key is checked before any file or
// keychain access; plain values are files in "sync" of `app_data_dir`, secret values items of
// the Secret Service.
Outcome store_get(const std::string& app_data_dir, const std::string& key, bool secret);
Outcome store_set(const std::string& app_data_dir, const std::string& key,
                  const std::optional<std::string>& value, bool secret);

}  // namespace quillet::store
