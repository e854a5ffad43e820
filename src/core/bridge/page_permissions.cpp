/*
 * Lets a page use the clipboard only if its address passes the navigation check.
 */
#include "core/bridge/page_permissions.h"

#include "core/bridge/file_scope.h"

namespace quillet::shell {

bool grants_page_permission(PagePermission kind, std::string_view page_uri) {
  return kind == PagePermission::kClipboard && is_navigation_allowed(page_uri);
}

}  // namespace quillet::shell
