/*
 * Ties the updater to the running app. The constructor turns the app context and the executable's
 * path into the updater's setup, and checks and installs then go through that one updater and its
 * fetcher. A restart only hands the path stored at construction to the callback.
 */
#include "updater/host_updates.h"

#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "core/update/install.h"

namespace quillet::updater {
namespace {

std::string running_executable() {
  std::unique_ptr<char, decltype(&std::free)> path(realpath("/proc/self/exe", nullptr), &std::free);
  return path ? path.get() : "";
}

update::UpdaterSetup setup_for(const AppContext& c, const std::string& executable) {
  update::UpdaterSetup s;
  s.endpoint = c.updater.endpoints.empty() ? "" : c.updater.endpoints.front();
  s.public_key = c.updater.public_key;
  s.current_version = c.version;
  s.identifier = c.identifier;
  auto own = update::own_install_folder(executable, g_get_user_data_dir(), c.identifier);
  if (own) s.install_folder = *own;
  return s;
}

// Returns the outcome unchanged; a failure with kNotAvailable is passed on without a line on
// stderr.
Outcome logged(const char* what, Outcome outcome) {
  if (!outcome && outcome.error.message != kNotAvailable)
    std::fprintf(stderr, "quillet: update %s failed: %s\n", what, outcome.error.message.c_str());
  return outcome;
}

}  // namespace

// The path is resolved here, before an install can move or replace the file and leave
// /proc/self/exe pointing elsewhere. fetcher_ is declared before updater_, so it exists when
// updater_ is built with it.
HostUpdates::HostUpdates(const AppContext& context, std::function<void(std::string)> restart_into)
    : fetcher_(context.product_name + "/" + context.version, context.updater.extra_ca_file),
      updater_(setup_for(context, running_executable()), fetcher_),
      executable_(running_executable()),
      restart_into_(std::move(restart_into)) {}

Outcome HostUpdates::check() { return logged("check", updater_.check()); }

Outcome HostUpdates::install() { return logged("install", updater_.install()); }

Outcome HostUpdates::restart() {
  // The path, not the running file: after an update it names the new executable.
  if (executable_.empty()) return failure(kNotAvailable);
  restart_into_(executable_);
  return success();
}

}  // namespace quillet::updater
