#pragma once

#include <string>

#include "lib/app.h"

namespace quillet {

// The host's start-up: configures the shell, builds the configuration on its own thread, builds
// the app and runs the event loop; returns when the loop has ended.
int run(int argc, char** argv);

// The set-up hook, run once when the loop is ready and the windows exist. An error is fatal.
std::optional<std::string> setup_app(App& app);

enum class RunEvent { Exit, Reopen, Other };
void on_run_event(App& app, RunEvent event);

// Listener of "deep-link://new-url": a valid list of URLs (even an empty one) shows the notes
// window; any other payload is ignored.
void on_open_url(App& app, const std::string& payload);

}  // namespace quillet
