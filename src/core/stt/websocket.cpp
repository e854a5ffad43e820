/*
 * Builds the client's half of a WebSocket handshake and its frames, and decodes what the server
 * sends back. A handshake runs upgrade_request, then parse_upgrade_answer on the reply, then
 * check_upgrade, and the same base64 key has to go into the first and the last, because the
 * expected accept value is computed from it again. After that client_frame encodes each outgoing
 * payload on its own, while FrameReader keeps unread bytes and a half-assembled message between
 * calls. Bytes go in through feed, and next is called until it stops returning Step::Message,
 * since one feed can complete several messages.
 */
#include "core/stt/websocket.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/stt/stt_request.h"

namespace quillet::stt {

std::string client_frame(Opcode opcode, std::string_view payload, const MaskKey& mask) {
  std::string out;
  // 14 is the largest possible overhead: 2 fixed bytes, 8 of extended length and 4 of mask.
  out.reserve(payload.size() + 14);
  out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  const std::uint64_t n = payload.size();
  // The shortest length form that fits is used: 125 sits in the second byte itself, 300 becomes
  // 126 followed by 0x01 0x2C, and 70000 becomes 127 followed by eight bytes, high byte first.
  if (n < 126) {
    out.push_back(static_cast<char>(0x80 | n));
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  out.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  // The mask repeats every four payload bytes, counted from the start of the payload and not of
  // the frame.
  for (std::size_t i = 0; i < payload.size(); ++i)
    out.push_back(static_cast<char>(static_cast<unsigned char>(payload[i]) ^ mask[i % 4]));
  return out;
}

std::optional<std::string> upgrade_request(std::string_view host, std::string_view path,
                                           std::string_view key_base64, std::string_view bearer) {
  // These values are pasted into the header text as they are, so a line break in one could end its
  // line early and add headers of its own.
  if (has_control_bytes(bearer) || has_control_bytes(host) || has_control_bytes(path))
    return std::nullopt;
  std::string r;
  r += "GET ";
  r += path;
  r += " HTTP/1.1\r\nHost: ";
  r += host;
  r += "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: "
       "13\r\nSec-WebSocket-Key: ";
  r += key_base64;
  r += "\r\nAuthorization: Bearer ";
  r += bearer;
  r += "\r\n\r\n";
  return r;
}

std::string accept_value(std::string_view key_base64) {
  std::string text(key_base64);
  // This fixed GUID comes from RFC 6455, and both sides append it to the key text as sent, without
  // decoding the base64 first.
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha(g_checksum_new(G_CHECKSUM_SHA1),
                                                             &g_checksum_free);
  g_checksum_update(sha.get(), reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[20];
  gsize len = sizeof digest;
  g_checksum_get_digest(sha.get(), digest, &len);
  // The raw 20 digest bytes are encoded, not their hex form, which gives 28 characters.
  std::unique_ptr<gchar, decltype(&g_free)> b64(g_base64_encode(digest, len), &g_free);
  return b64.get();
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Matches whole comma-separated items, so "keep-alive, Upgrade" contains "upgrade" but "upgrades"
// does not. Only the list side is lowered; `token` must already be lower-case.
bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (lower(strip(list.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<UpgradeAnswer> parse_upgrade_answer(std::string_view head) {
  auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view status_line = head.substr(0, line_end);
  // "HTTP/1.1 101 Switching Protocols"
  if (!status_line.starts_with("HTTP/1.") || status_line.size() < 12 || status_line[8] != ' ')
    return std::nullopt;
  UpgradeAnswer answer;
  // The three digits sit at indexes 9 to 11, right after "HTTP/1.x "; "101" builds up as 1, 10,
  // 101.
  for (std::size_t i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(status_line[i]))) return std::nullopt;
    answer.status = answer.status * 10 + (status_line[i] - '0');
  }
  if (status_line.size() > 12 && status_line[12] != ' ') return std::nullopt;
  head.remove_prefix(line_end + 2);
  while (!head.empty()) {
    line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // A repeated header name overwrites the earlier value.
    answer.headers[lower(line.substr(0, colon))] = std::string(strip(line.substr(colon + 1)));
    if (line_end == std::string_view::npos) break;
    head.remove_prefix(line_end + 2);
  }
  return answer;
}

UpgradeCheck check_upgrade(const UpgradeAnswer& answer, std::string_view key_base64) {
  if (answer.status != 101)
    return answer.status >= 401 && answer.status <= 403 ? UpgradeCheck::Refused
                                                        : UpgradeCheck::Failed;
  const auto header = [&](const char* name) -> std::string {
    auto it = answer.headers.find(name);
    return it == answer.headers.end() ? std::string() : it->second;
  };
  // The accept value is compared exactly because base64 is case-sensitive, while the other two are
  // compared without regard to case. A missing header reads as an empty string and so fails here.
  if (lower(header("upgrade")) != "websocket" || !has_token(header("connection"), "upgrade") ||
      header("sec-websocket-accept") != accept_value(key_base64))
    return UpgradeCheck::Broken;
  return UpgradeCheck::Upgraded;
}

// Nothing is taken from buffer_ until a whole frame is there, so after NeedMore the same header is
// simply parsed again once more bytes arrive. A non-final fragment is stored and the loop goes on
// to the next frame.
FrameReader::Step FrameReader::next(Message& out) {
  while (!broken_) {
    if (buffer_.size() < 2) return Step::NeedMore;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    const bool fin = b(0) & 0x80;
    const unsigned opcode = b(0) & 0x0F;
    const bool masked = b(1) & 0x80;
    std::uint64_t length = b(1) & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
      if (buffer_.size() < 4) return Step::NeedMore;
      length = (std::uint64_t{b(2)} << 8) | b(3);
      header = 4;
    } else if (length == 127) {
      if (buffer_.size() < 10) return Step::NeedMore;
      length = 0;
      for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | b(i);
      header = 10;
    }
    const bool control = opcode >= 8;
    const bool known = opcode <= 2 || (opcode >= 8 && opcode <= 10);
    if ((b(0) & 0x70) || masked || !known || (control && (!fin || length > 125))) {
      broken_ = true;
      break;
    }
    // Refused from the header alone: a message over the limit is never buffered.
    if (length > max_message_ || partial_.size() + length > max_message_) {
      // Testing `length` alone first matters: a 64-bit length near its maximum could wrap around
      // in the sum and look small.
      broken_ = too_large_ = true;
      break;
    }
    if (buffer_.size() - header < length) return Step::NeedMore;
    std::string payload = buffer_.substr(header, static_cast<std::size_t>(length));
    buffer_.erase(0, header + static_cast<std::size_t>(length));
    if (control) {
      // Control frames may arrive between the fragments of a message, so this returns without
      // touching partial_ or partial_opcode_.
      out = Message{static_cast<Opcode>(opcode), std::move(payload)};
      return Step::Message;
    }
    if (opcode == 0) {
      if (!partial_opcode_) {
        broken_ = true;
        break;
      }
      partial_ += payload;
    } else {
      // A new text or binary frame may not start while an earlier message still awaits its final
      // fragment.
      if (partial_opcode_) {
        broken_ = true;
        break;
      }
      partial_opcode_ = static_cast<Opcode>(opcode);
      partial_ = std::move(payload);
    }
    if (fin) {
      out = Message{*partial_opcode_, std::move(partial_)};
      // A moved-from string has unspecified contents, so it is cleared before the next message
      // uses it.
      partial_.clear();
      partial_opcode_.reset();
      return Step::Message;
    }
  }
  return Step::Broken;
}

}  // namespace quillet::stt
