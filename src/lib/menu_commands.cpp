/*
 * Hands labels and tray visibility from a command to the desktop and shell code, and turns the
 * result into the command's answer.
 */
#include "desktop/menus.h"
#include "lib/host_commands.h"
#include "shell/file_chooser.h"

namespace quillet {

Outcome HostCommands::set_menu_labels(const Call&, const desktop::MenuLabels& labels) {
  if (auto done = desktop::change_menu_labels(app_, labels); !done) return failure(done.error);
  return success();
}

Outcome HostCommands::set_file_chooser_labels(const Call&,
                                              const desktop::FileChooserLabels& labels) {
  // No result is checked here, so the command succeeds unless this throws.
  shell::set_file_chooser_labels(labels);
  return success();
}

Outcome HostCommands::set_tray_visible(const Call&, bool visible) {
  if (auto done = desktop::change_tray_visible(app_, visible); !done) return failure(done.error);
  return success();
}

}  // namespace quillet
