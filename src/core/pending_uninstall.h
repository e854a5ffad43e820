#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::uninstall {

// What remains to do after the app moved itself away; nothing while no uninstall is pending.
struct PendingUninstall {
  std::vector<std::string> paths_to_remove;
};

struct UninstallState {
  std::optional<PendingUninstall> pending;
};

}  // namespace quillet::uninstall
