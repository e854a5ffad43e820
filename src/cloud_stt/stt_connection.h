#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "cloud_stt/cloud_stt.h"
#include "core/stt/websocket.h"

namespace quillet::cloud_stt {

// A WebSocket client connection over TLS on a blocking socket whose receive timeout is the
// poll interval. Written for this one session (not libsoup's WebSocket): the session must see
// each send fail or succeed as it happens, poll for replies between frames with a 1 ms receive
// timeout, tell a close frame from a dropped connection, and send a bare close frame, all of
// which libsoup's queued, main-loop-driven connection hides.
class SttConnection {
 public:
  ~SttConnection();
  SttConnection(const SttConnection&) = delete;
  SttConnection& operator=(const SttConnection&) = delete;

  // Resolves, connects, runs the TLS and the WebSocket handshakes. On failure: the status word.
  static std::variant<std::string, std::unique_ptr<SttConnection>> open(
      const SttEndpoint& endpoint, const std::string& request, const std::string& key_base64,
      const SttTimings& timings);

  // Writes one whole message and flushes it; false when that failed.
  bool send(stt::Opcode opcode, std::string_view payload);

  enum class Read { Message, TimedOut, Error };
  // The next text, binary or close message; pings are answered here and pongs dropped.
  Read read(stt::Message& out);

  // True once the close handshake is over or the connection broke.
  bool shut() const { return shut_; }

  void set_read_timeout(std::chrono::nanoseconds timeout);

 private:
  struct Tls;
  SttConnection();
  std::unique_ptr<Tls> tls_;
  int fd_ = -1;
  stt::FrameReader frames_;
  bool shut_ = false;
};

// The socket's receive timeout: 0 seconds and the nanoseconds ÷ 1000 in microseconds for the
// session's polls (longer times keep their seconds). A failure is ignored.
void set_stream_read_timeout(int fd, std::chrono::nanoseconds timeout);
// The socket's send timeout; false (errno set) on failure.
bool set_stream_write_timeout(int fd, std::chrono::milliseconds timeout);

}  // namespace quillet::cloud_stt
