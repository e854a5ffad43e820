#pragma once

#include "cloud_stt/cloud_stt.h"
#include "core/context.h"

namespace quillet::shell {

// Test builds only (QUILLET_TEST_HOOKS): when QUILLET_TEST_SOCKET names a path, listens there
// on a Unix socket for end-to-end tests. Each request is one line of JSON
// {"window": label, "script": body}; the body runs as an async function in that window's page
// and the answer is one line {"ok": true, "value": …} or {"ok": false, "error": text}.
// In other builds this does nothing.
void start_test_hooks();

// Test builds only: points the pages at the services named by QUILLET_TEST_SYNC_ORIGIN,
// QUILLET_TEST_API_ORIGIN and QUILLET_TEST_SYNC_KEY (fakes on 127.0.0.1); a value that is not an
// origin ends the process. In other builds this does nothing.
void apply_test_settings(AppContext& context);

// Test builds only: QUILLET_TEST_STT_URL ("wss://127.0.0.1:<port>/transcribe-websocket") points
// cloud transcription at a fake, and QUILLET_TEST_STT_CA names one more root (a PEM file) to
// trust; a value that cannot be used ends the process. In other builds this does nothing.
void apply_test_stt_endpoint(cloud_stt::SttEndpoint& endpoint);

}  // namespace quillet::shell
