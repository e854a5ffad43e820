#pragma once

#include "lib/app.h"

namespace quillet::uninstall {

// Finishes a pending uninstall at exit; does nothing when none is pending.
void finish_pending_uninstall(App& app);

}  // namespace quillet::uninstall
