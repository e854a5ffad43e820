#pragma once

#include <string>

#include "core/update/updater.h"

namespace quillet::updater {

// The update host over HTTPS with libsoup 3, blocking (it runs on a task worker). Each call has
// its own session, made and used on the calling thread. Redirects are followed to https
// addresses only. With `extra_ca_file` (test builds), certificates are checked against that
// authority instead of the system's.
class SoupFetcher : public update::Fetcher {
 public:
  SoupFetcher(std::string user_agent, std::string extra_ca_file);
  Result<std::string> fetch_text(const std::string& url, std::uint64_t max_bytes) override;
  Result<Unit> download(const std::string& url, int fd, std::uint64_t max_bytes) override;

 private:
  template <typename Sink>
  Result<Unit> get(const std::string& url, std::uint64_t max_bytes, Sink&& sink);

  std::string user_agent_;
  std::string extra_ca_file_;
};

}  // namespace quillet::updater
