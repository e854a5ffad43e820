#include "core/os_error.h"

#include <cstring>

namespace quillet {

std::string os_error(int error_number) {
  // strerror follows the process locale, which GTK sets from the user's; failure texts stay
  // English.
  const char* text = strerrordesc_np(error_number);
  return std::string(text ? text : "Unknown error") + " (os error " + std::to_string(error_number) +
         ")";
}

}  // namespace quillet
