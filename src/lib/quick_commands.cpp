/*
 * Turns the optional error of a quick-shortcut change into a command outcome: no value means
 * success.
 */
#include "desktop/quick_entry.h"
#include "lib/host_commands.h"

namespace quillet {

Outcome HostCommands::set_quick_shortcut(const Call&, const std::string& accelerator) {
  if (auto error = desktop::change_quick_shortcut(app_, accelerator))
    return failure(std::move(*error));
  return success();
}

}  // namespace quillet
