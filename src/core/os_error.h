#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet {

// "<text> (os error <n>)" for an errno value.
std::string os_error(int error_number);

// The code an errno value is answered with: "not_found", "permission_denied", "already_exists",
// "invalid_path", "name_too_long", "no_space", "read_only" or, for the rest, "io_error".
std::string_view os_error_code(int error_number);

// The failure for an errno value: its code and its text.
Error os_failure(int error_number);

}  // namespace quillet
