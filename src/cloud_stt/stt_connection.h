#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "cloud_stt/cloud_stt.h"
#include "core/stt/websocket.h"

namespace quillet::cloud_stt {

// A WebSocket client connection over TLS, made by GIO's socket client (every address of the
// host, each attempt within the connect limit) and run by GnuTLS on that socket. Written for this
// one session (not libsoup's WebSocket): the session must see each send fail or succeed as it
// happens, read replies between frames until a deadline of its own, tell a close frame from a
// dropped connection, and send a bare close frame, all of which libsoup's queued, main-loop-driven
// connection hides. Every wait is on the socket itself, never a poll loop, and a cancelled
// `cancel` shuts the socket, so whatever waits returns at once.
class SttConnection {
 public:
  ~SttConnection();
  SttConnection(const SttConnection&) = delete;
  SttConnection& operator=(const SttConnection&) = delete;

  using Clock = std::chrono::steady_clock;

  // Resolves, connects, runs the TLS and the WebSocket handshakes. On failure: the status word.
  static std::variant<std::string, std::unique_ptr<SttConnection>> open(
      const SttEndpoint& endpoint, const std::string& request, const std::string& key_base64,
      const SttTimings& timings, GCancellable* cancel = nullptr);

  // Writes one whole message within the write limit; false when that failed.
  bool send(stt::Opcode opcode, std::string_view payload);

  enum class Read { Message, TimedOut, TooLarge, Error };
  // The next text, binary or close message, waiting no later than `deadline`; pings are answered
  // here and pongs dropped, and a stream of them ends the wait at the deadline all the same. A
  // message over the reply bound is TooLarge (the connection is then given up).
  Read read(stt::Message& out, Clock::time_point deadline);

  // True once the close handshake is over or the connection broke.
  bool shut() const { return shut_; }

 private:
  struct Tls;
  SttConnection();
  static ssize_t pull(void* self, void* data, std::size_t size);
  static ssize_t push(void* self, const void* data, std::size_t size);
  bool send_all(std::string_view bytes);

  std::unique_ptr<Tls> tls_;
  GSocketConnection* socket_ = nullptr;
  int fd_ = -1;
  GCancellable* cancel_ = nullptr;
  gulong cancel_handler_ = 0;
  std::chrono::milliseconds io_{10'000};
  // How long the TLS layer's reads may wait now: the handshake's or the caller's deadline.
  Clock::time_point read_deadline_{};
  stt::FrameReader frames_;
  bool shut_ = false;
};

}  // namespace quillet::cloud_stt
