#pragma once

#include "core/bridge/shell_ops.h"
#include "core/result.h"

namespace quillet::testing {

// A shell host whose window and opener operations all succeed and do nothing, for tests that
// exercise the bridge or the notes operations rather than windows.
class QuietShellHost : public shell::ShellHost {
 public:
  Outcome window_operation(const std::string&, std::string_view) override { return success(); }
  Outcome set_theme(const std::string&, const std::optional<std::string>&) override {
    return success();
  }
  Outcome set_zoom(const std::string&, double) override { return success(); }
  Outcome open_url(const std::string&) override { return success(); }
  Outcome open_with_default(const std::string&, const std::string&) override { return success(); }
  Outcome reveal_item(const std::string&) override { return success(); }
  json start_urls() override { return nullptr; }
};

}  // namespace quillet::testing
