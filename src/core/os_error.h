#pragma once

#include <string>

namespace quillet {

// "<text> (os error <n>)" for an errno value.
std::string os_error(int error_number);

}  // namespace quillet
