/*
 * Gives builds without QUILLET_TEST_HOOKS empty bodies, so callers need no conditionals.
 */
#include "shell/test_hooks.h"

#ifndef QUILLET_TEST_HOOKS
namespace quillet::shell {
void start_test_hooks() {}
void apply_test_settings(AppContext&) {}
void apply_test_stt_endpoint(cloud_stt::SttEndpoint&) {}
}  // namespace quillet::shell
#endif
