#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/bridge/shell_ops.h"
#include "lib/app.h"
#include "shell/webkit_bridge.h"

namespace quillet::desktop {

// Creates the configured windows, each with its web view loading its page. The hidden ones
// are realised too, so their pages load and run before they are first shown.
void create_windows(App& app, shell::WebBridge& bridge, WebKitWebContext* context);

GtkWindow* find_window(const std::string& label);

// Unminimizes, shows and focuses the notes window; never fails.
void show_main_window(App& app);
bool is_window_visible(const std::string& label);
void on_app_did_become_active(App& app);
void observe_app_activation(App& app);

// The window operations that pages call, on GTK.
class GtkShellHost : public shell::ShellHost {
 public:
  explicit GtkShellHost(json start_urls) : start_urls_(std::move(start_urls)) {}
  Outcome window_operation(const std::string& window, std::string_view operation) override;
  Outcome set_theme(const std::string& window, const std::optional<std::string>& theme) override;
  Outcome set_zoom(const std::string& window, double factor) override;
  Outcome open_url(const std::string& url) override;
  Outcome open_with_default(const std::string& path, const std::string& content_type) override;
  Outcome reveal_item(const std::string& path) override;
  json start_urls() override { return start_urls_; }
  void set_start_urls(json urls) { start_urls_ = std::move(urls); }

 private:
  json start_urls_;
};

}  // namespace quillet::desktop
