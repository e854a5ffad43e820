#include "core/notes/notes_scan.h"
#include "lib/host_commands.h"
#include "shell/app_paths.h"

namespace quillet {

Outcome HostCommands::scan_notes(const Call&) {
  // The same folder as the page's "Quillet" below the documents folder, so scan and files agree.
  auto answer = notes::scan_notes_folder(shell::notes_dir());
  // A bare failure text: scan_notes is an app command.
  return answer.ok ? success_text(std::move(answer.value)) : failure(answer.error.message);
}

}  // namespace quillet
