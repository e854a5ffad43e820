#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::update {

// A minisign public key: its id and its Ed25519 key.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: the signature of the file (over its bytes for the legacy "Ed"
// form, over their BLAKE2b-512 hash for the prehashed "ED" form), the id of the key that made it,
// and the trusted comment with the global signature over the signature and that comment.
struct Signature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The public key file's text ("untrusted comment: …" then the base64 key line).
Result<PublicKey> read_public_key(std::string_view text);
// The build setting's form: the base64 of that text.
Result<PublicKey> read_public_key_setting(std::string_view base64);
Result<Signature> read_signature(std::string_view text);

// A legacy signature needs the whole file in memory; no archive of ours comes near this.
inline constexpr std::size_t kMaxLegacySignedBytes = 512u << 20;

// Checks the file open at `fd` (read from its start) against the signature and the key: the key
// ids equal, the file's signature and the global signature hold. Fails with code
// "bad_signature" (or the read's failure).
Result<Unit> verify_file(int fd, const Signature& signature, const PublicKey& key);

}  // namespace quillet::update
