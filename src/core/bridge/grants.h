#pragma once

#include <string_view>

namespace quillet::shell {

// Which windows may call each shell operation ("group|operation"), read from the operations'
// table (ShellOperations::table): a name is granted only with a body to run.
bool is_shell_operation(std::string_view name);
bool is_granted(std::string_view window, std::string_view name);

}  // namespace quillet::shell
