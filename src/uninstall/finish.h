#pragma once

#include <functional>
#include <string_view>

#include "lib/app.h"

namespace quillet {

// Deletes one secret of the app's store by its key; set by the store when it starts.
using SecretEraser = std::function<void(std::string_view key)>;

namespace uninstall {

void set_secret_eraser(SecretEraser eraser);

// Finishes a pending uninstall exactly once, whichever caller comes first: the dialog's Quit,
// the closing of the notes window or the end of the event loop. Does nothing when none is
// pending.
void finish_pending_uninstall(App& app);

}  // namespace uninstall
}  // namespace quillet
