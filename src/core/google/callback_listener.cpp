#include "core/google/callback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/fd.h"
#include "core/os_error.h"

namespace quillet::google {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Only the request line is read; a longer one is no sign-in callback.
constexpr std::size_t kMaxLineBytes = 8192;

Fd bind_loopback(std::uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  if (::listen(fd.get(), 128) != 0) return {};
  return fd;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the browser went away: nothing to do about it
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

int millis_until(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class LineRead { Line, TooLong, Failed };

// The bytes up to and including the first line feed, or up to the end of the stream.
LineRead read_line(int fd, const ListenerTimes& times, std::string& line) {
  const auto limit = Clock::now() + times.connection_limit;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const int wait = std::min(millis_until(limit), static_cast<int>(times.read_timeout.count()));
    if (wait <= 0) return LineRead::Failed;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return LineRead::Failed;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LineRead::Failed;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    const std::size_t feed = bytes.find('\n');
    if (feed != std::string::npos) {
      if (feed + 1 > kMaxLineBytes) return LineRead::TooLong;
      line = bytes.substr(0, feed + 1);
      return LineRead::Line;
    }
    if (bytes.size() > kMaxLineBytes) return LineRead::TooLong;
  }
  line = std::move(bytes);
  return LineRead::Line;
}

}  // namespace

struct CallbackListeners::Shared {
  mutable std::mutex mutex;
  std::condition_variable released;
  std::uint64_t newest = 0;
  // Listening sockets still open, the newest attempt's among them.
  int holding = 0;

  bool is_current(std::uint64_t attempt) const {
    std::lock_guard lock(mutex);
    return newest == attempt;
  }
};

CallbackListeners::CallbackListeners() : shared_(std::make_shared<Shared>()) {}

bool CallbackListeners::is_current(std::uint64_t attempt) const {
  return shared_->is_current(attempt);
}

namespace {

// Serves connections one at a time until the callback, the end of its life, or a newer attempt.
void serve(Fd listener, std::uint64_t attempt, std::string title, std::string text,
           CallbackListeners::Deliver deliver, ListenerTimes times,
           std::function<bool()> still_current, std::function<void()> released) {
  // However the listener ends, its port is let go first and then reported free.
  struct Release {
    Fd& listener;
    std::function<void()>& released;
    ~Release() {
      listener.reset();
      released();
    }
  } release{listener, released};
  const auto start = Clock::now();
  while (Clock::now() - start < times.life) {
    if (!still_current()) return;  // a newer attempt took over: end without a word
    Fd connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR) continue;
      pollfd p{listener.get(), POLLIN, 0};
      poll(&p, 1, static_cast<int>(times.poll.count()));
      continue;
    }
    std::string line;
    const LineRead read = read_line(connection.get(), times, line);
    if (read == LineRead::Failed) continue;
    const RequestLine request = read == LineRead::TooLong ? RequestLine{} : read_request_line(line);
    if (request.kind == RequestLine::Kind::Drop) continue;
    if (request.kind == RequestLine::Kind::NotFound) {
      send_all(connection.get(), kNotFoundReply);
      continue;
    }
    const GoogleCodePayload payload = payload_from_query(request.query);
    // The page is the same whatever the outcome: the app shows that itself.
    send_all(connection.get(), ok_reply(title, text));
    connection.reset();
    listener.reset();
    if (still_current()) deliver(attempt, payload);
    return;
  }
  listener.reset();
  if (still_current()) deliver(attempt, timeout_payload());
}

}  // namespace

Result<std::uint16_t> CallbackListeners::listen(std::string title, std::string text,
                                                Deliver deliver,
                                                const std::vector<std::uint16_t>& ports,
                                                ListenerTimes times) {
  std::uint64_t attempt = 0;
  {
    // A new attempt silences the earlier ones. They notice at their next look for a connection
    // and close their sockets; waiting that long lets this attempt take their ports again (one
    // busy reading a slow client is not waited for).
    std::unique_lock lock(shared_->mutex);
    attempt = ++shared_->newest;
    shared_->released.wait_for(lock, 2 * times.poll + milliseconds(100),
                               [this] { return shared_->holding == 0; });
  }
  Fd listener;
  for (std::uint16_t port : ports) {
    listener = bind_loopback(port);
    if (listener.valid()) break;
  }
  if (!listener.valid()) return error_text("all sign-in ports are busy");
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    return error_text(os_error(errno));
  }
  const int flags = fcntl(listener.get(), F_GETFL);
  if (flags < 0 || fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return error_text(os_error(errno));
  }
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->holding;
  }
  std::thread(
      serve, std::move(listener), attempt, std::move(title), std::move(text), std::move(deliver),
      times, [shared = shared_, attempt] { return shared->is_current(attempt); },
      [shared = shared_] {
        std::lock_guard lock(shared->mutex);
        --shared->holding;
        shared->released.notify_all();
      })
      .detach();
  return ntohs(bound.sin_port);
}

}  // namespace quillet::google
