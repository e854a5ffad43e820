#pragma once

#include <functional>
#include <string>

#include "core/bridge/shell_ops.h"
#include "core/context.h"
#include "core/update/updater.h"
#include "updater/soup_fetcher.h"

namespace quillet::updater {

// The running app's updater and restart, behind "updater|check", "updater|install" and
// "process|restart".
class HostUpdates : public shell::AppUpdates {
 public:
  // `restart_into` is called on the main thread with the executable to run once the app has
  // left its loop.
  HostUpdates(const AppContext& context, std::function<void(std::string)> restart_into);

  Outcome check() override;
  Outcome install() override;
  Outcome restart() override;

 private:
  SoupFetcher fetcher_;
  update::Updater updater_;
  std::string executable_;
  std::function<void(std::string)> restart_into_;
};

}  // namespace quillet::updater
