#pragma once

#include <functional>

#include "core/bridge/bridge_dispatch.h"

namespace quillet::shell {

// Runs the function on the main thread: at once when called there, else from the main loop.
void post_to_main(std::function<void()> fn);

// The worker pool that task commands run on.
class WorkerPool : public TaskRunner {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void run(std::function<void()> task) override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quillet::shell
