#include "shell/test_hooks.h"

#ifndef QUILLET_TEST_HOOKS
namespace quillet::shell {
void start_test_hooks() {}
}  // namespace quillet::shell
#endif
