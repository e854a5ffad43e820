/*
 * Carries callables to other threads by putting each on the heap, where it stays until it has run.
 * One path hands it to the default main context, the other to a GLib thread pool; both run it
 * under the guard, so a throw ends the process.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "shell/guard.h"

namespace quillet::shell {

// The destroy notify frees the copy whether the call ran at once or was queued, and
// G_SOURCE_REMOVE makes it run only once.
void post_to_main(std::function<void()> fn) {
  auto* owned = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("main-thread call", [&] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct WorkerPool::Impl {
  GThreadPool* pool = nullptr;
};

WorkerPool::WorkerPool(int threads) : impl_(new Impl) {
  GError* error = nullptr;
  impl_->pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        auto* task = static_cast<std::function<void()>*>(data);
        guarded("task", [&] { (*task)(); });
        delete task;
      },
      nullptr, threads, FALSE, &error);
  if (!impl_->pool) {
    std::fprintf(stderr, "quillet: cannot start the worker pool: %s\n",
                 error ? error->message : "");
    std::abort();
  }
}

WorkerPool::~WorkerPool() {
  // Let running tasks end; queued ones still run so that every call is answered.
  g_thread_pool_free(impl_->pool, FALSE, TRUE);
  delete impl_;
}

void WorkerPool::run(std::function<void()> task) {
  g_thread_pool_push(impl_->pool, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace quillet::shell
