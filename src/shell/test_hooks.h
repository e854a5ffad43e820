#pragma once

namespace quillet::shell {

// Test builds only (QUILLET_TEST_HOOKS): when QUILLET_TEST_SOCKET names a path, listens there
// on a Unix socket for end-to-end tests. Each request is one line of JSON
// {"window": label, "script": body}; the body runs as an async function in that window's page
// and the answer is one line {"ok": true, "value": …} or {"ok": false, "error": text}.
// In other builds this does nothing.
void start_test_hooks();

}  // namespace quillet::shell
