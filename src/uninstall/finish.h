#pragma once

#include "lib/app.h"

namespace quillet::uninstall {

// Finishes a pending uninstall exactly once, whichever caller comes first: the dialog's Quit,
// the closing of the notes window or the end of the event loop. Does nothing when none is
// pending.
void finish_pending_uninstall(App& app);

}  // namespace quillet::uninstall
