/*
 * Turns an errno value into the Error that callers hand on: a coarse code to act on and a text to
 * read. ENOENT, for instance, gives "not_found" with "No such file or directory (os error 2)".
 */
#include "core/os_error.h"

#include <cerrno>
#include <cstring>

namespace quillet {

std::string os_error(int error_number) {
  // strerror follows the process locale, which GTK sets from the user's; failure texts stay
  // English.
  const char* text = strerrordesc_np(error_number);
  // strerrordesc_np returns null for a number it does not know, and a std::string must not be
  // built from null.
  return std::string(text ? text : "Unknown error") + " (os error " + std::to_string(error_number) +
         ")";
}

std::string_view os_error_code(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "not_found";
    case EACCES:
    case EPERM:
      return "permission_denied";
    case EEXIST:
    case ENOTEMPTY:
      return "already_exists";
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case EINVAL:
      return "invalid_path";
    case ENAMETOOLONG:
      return "name_too_long";
    case ENOSPC:
    case EDQUOT:
      return "no_space";
    case EROFS:
      return "read_only";
    default:
      return "io_error";
  }
}

// The code drops detail, since EACCES and EPERM share one; the number in the text still tells them
// apart.
Error os_failure(int error_number) {
  return coded_error(std::string(os_error_code(error_number)), os_error(error_number));
}

}  // namespace quillet
