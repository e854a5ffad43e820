/*
 * Parses minisign keys and signature files and checks an open file against them. The key and the
 * signature are read separately, each split into lines and decoded with exact sizes required
 * before any byte is copied, and verify_file then brings the two together. It succeeds only when
 * both signatures hold: the one over the file and the one over the comment.
 */
#include "core/update/minisign.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base64.h"
#include "core/os_error.h"

namespace quillet::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

Error bad_key(std::string message) { return coded_error("bad_key", "update key: " + message); }
Error bad_signature(std::string message) {
  return coded_error("bad_signature", "update signature: " + std::move(message));
}

// The text's lines without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text` and are valid only while it lives. "a\n" gives one line, but
  // "a\n\n" gives two, so an extra blank line at the end of a key or signature makes its line
  // count wrong.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool sodium_ready() {
  // sodium_init gives 1 when the library was already started, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted)
    return bad_key("not a minisign public key");
  const auto bytes = decode_base64(lines[1]);
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed")
    return bad_key("not an Ed25519 minisign key");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<PublicKey> read_public_key_setting(std::string_view base64) {
  // Two layers of base64: this one wraps the whole key file, and read_public_key decodes the key
  // line inside it.
  const auto text = decode_base64(base64);
  if (!text) return bad_key("the setting is not base64");
  return read_public_key(*text);
}

Result<Signature> read_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return bad_signature("not a minisign signature");
  const auto signed_part = decode_base64(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (!signed_part || signed_part->size() != 74) return bad_signature("malformed signature line");
  const std::string_view algorithm = std::string_view(*signed_part).substr(0, 2);
  Signature s;
  // "ED" signs the BLAKE2b hash of the file, "Ed" the file's own bytes.
  if (algorithm == "ED") {
    s.prehashed = true;
  } else if (algorithm == "Ed") {
    s.prehashed = false;
  } else {
    return bad_signature("unknown signature algorithm");
  }
  std::memcpy(s.key_id.data(), signed_part->data() + 2, 8);
  std::memcpy(s.signature.data(), signed_part->data() + 10, 64);
  // The prefix is cut off because the global signature covers only the text after it.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return bad_signature("malformed global signature");
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

Result<Unit> verify_file(int fd, const Signature& s, const PublicKey& key) {
  if (!sodium_ready()) return coded_error("crypto_unavailable", "libsodium did not start");
  // A differing id only gives a clearer refusal early; the proof is the signature check below.
  if (s.key_id != key.key_id) return bad_signature("made with another key");
  // The whole file is checked wherever the descriptor stood. Success leaves it at the end, so a
  // caller must seek back before handing it to unpack_archive, which reads from where it stands.
  if (lseek(fd, 0, SEEK_SET) < 0) return os_failure(errno);

  std::vector<unsigned char> message;
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1u << 16);
  while (true) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure(errno);
    if (n == 0) break;
    if (s.prehashed) {
      crypto_generichash_update(&hash, buffer.data(), static_cast<std::size_t>(n));
    } else {
      // Checked before appending, so memory stays bounded for the form that needs the whole file
      // at once.
      if (message.size() + static_cast<std::size_t>(n) > kMaxLegacySignedBytes)
        return bad_signature("file too large for a legacy signature");
      message.insert(message.end(), buffer.begin(), buffer.begin() + n);
    }
  }
  if (s.prehashed) {
    // Still empty for a prehashed signature, `message` now takes the 64-byte hash, and one verify
    // call serves both forms.
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&hash, message.data(), message.size());
  }
  if (crypto_sign_verify_detached(s.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0)
    return bad_signature("the file does not match its signature");

  // The trusted comment is only trusted through this second signature.
  std::vector<unsigned char> global(s.signature.begin(), s.signature.end());
  // The signed bytes are the 64 of the file's signature followed by the comment, 84 for a comment
  // of 20, so a comment taken from another signature does not pass.
  global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  if (crypto_sign_verify_detached(s.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return bad_signature("the trusted comment does not match its signature");
  return Unit{};
}

}  // namespace quillet::update
