#pragma once

namespace quillet {

// The host's start-up: builds the app, runs the event loop, returns when it has ended.
int run(int argc, char** argv);

}  // namespace quillet
