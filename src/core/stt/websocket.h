#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::stt {

// The client side of RFC 6455 as pure functions: the upgrade request and the check of its
// answer, masked frames out, and a reader that assembles the server's frames into messages.

enum class Opcode : std::uint8_t {
  Continuation = 0,
  Text = 1,
  Binary = 2,
  Close = 8,
  Ping = 9,
  Pong = 10
};

using MaskKey = std::array<unsigned char, 4>;

// One whole frame (FIN set) from the client, masked with `mask` as the protocol demands.
std::string client_frame(Opcode opcode, std::string_view payload, const MaskKey& mask);

// The upgrade request for `host` and `path`, with the bearer token last; nothing when the token
// holds bytes that cannot stand in a header.
std::optional<std::string> upgrade_request(std::string_view host, std::string_view path,
                                           std::string_view key_base64, std::string_view bearer);

// The Sec-WebSocket-Accept value the server must answer for our key.
std::string accept_value(std::string_view key_base64);

// The answer to the upgrade request, read up to the empty line.
struct UpgradeAnswer {
  int status = 0;
  // Lower-case names; values without surrounding blanks.
  std::map<std::string, std::string> headers;
};
// Nothing when the head is not an HTTP/1.1 status line with headers.
std::optional<UpgradeAnswer> parse_upgrade_answer(std::string_view head);

enum class UpgradeCheck { Upgraded, Refused, Failed, Broken };
// 101 with the right Upgrade, Connection and Accept: Upgraded. Another status: Refused for 401,
// 402 and 403, else Failed. A 101 that is not a proper upgrade: Broken (a handshake that
// stopped half way).
UpgradeCheck check_upgrade(const UpgradeAnswer& answer, std::string_view key_base64);

// One message from the server: a data message (fragments joined) or a control frame.
struct Message {
  Opcode opcode = Opcode::Text;
  std::string payload;
};

// Assembles the server's byte stream into messages. A masked server frame, a reserved bit or
// opcode, a control frame that is fragmented or too long, a continuation out of place or a
// message over the size limit breaks the stream for good.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_message = kMaxMessage) : max_message_(max_message) {}
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  enum class Step { Message, NeedMore, Broken };
  Step next(Message& out);
  bool broken() const { return broken_; }
  // Broken by a message over the size limit (announced or assembled).
  bool too_large() const { return too_large_; }

  static constexpr std::size_t kMaxMessage = 16u << 20;

 private:
  std::string buffer_;
  std::size_t max_message_;
  std::optional<Opcode> partial_opcode_;
  std::string partial_;
  bool broken_ = false;
  bool too_large_ = false;
};

}  // namespace quillet::stt
