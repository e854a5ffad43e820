#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/shared_state.h"

namespace quillet::uninstall {

// What remains to do once the app has stopped: the data paths to remove again (empty when the
// user kept the data) and the install folder to show when it could not be moved to the Trash.
struct PendingUninstall {
  std::vector<std::string> delete_paths;
  std::optional<std::string> reveal;
};

struct UninstallState {
  std::optional<PendingUninstall> pending;
};

}  // namespace quillet::uninstall
