#include "uninstall/finish.h"

namespace quillet::uninstall {

void finish_pending_uninstall(App& app) {
  // Taken under the lock, finished outside it.
  auto pending = app.states->get<UninstallState>().with([](UninstallState& s) {
    auto taken = std::move(s.pending);
    s.pending.reset();
    return taken;
  });
  (void)pending;  // the removal itself comes with the uninstaller
}

}  // namespace quillet::uninstall
