/*
 * Checks minisign public keys and signatures against a real archive on disk. The fixture makes two
 * key pairs and the archive in a temporary folder; a test signs the archive, changes the file, the
 * key or the signature text, and runs the fixture's verify, which parses the text first and then
 * checks the opened file. Text that cannot be parsed and a signature that does not match both end
 * in the code bad_signature, so the tests tell the causes apart by message where it matters.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/fd.h"
#include "core/update/minisign.h"
#include "update_fixture.h"

namespace quillet::update {
namespace {

namespace fs = std::filesystem;
using quillet::testing::MinisignKey;
using quillet::testing::read_file;
using quillet::testing::TempFolder;
using quillet::testing::write_file;

// Keys and a signed archive made at test time by Debian's minisign.
class UpdateSignature : public ::testing::Test {
 protected:
  // Must stay the first member: the keys and the archive path below are initialised from it.
  TempFolder dir;
  MinisignKey ours{dir.path, "ours"}, other{dir.path, "other"};
  fs::path archive = dir.path / "update.tar.gz";
  std::string content = std::string(200000, 'q') + "the end";

  void SetUp() override { write_file(archive, content); }

  PublicKey key(const MinisignKey& k) {
    auto read = read_public_key(read_file(k.public_file));
    EXPECT_TRUE(read) << read.error;
    return *read;
  }

  // Opens the archive anew on each call, so it sees whatever the test wrote last. A parse error
  // comes back unchanged, before the file is touched.
  Result<Unit> verify(const std::string& signature_text, const PublicKey& with) {
    auto signature = read_signature(signature_text);
    if (!signature) return signature.error;
    Fd fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    return verify_file(fd.get(), *signature, with);
  }
};

TEST_F(UpdateSignature, PrehashedAndLegacySignaturesOfTheFileHold) {
  for (bool legacy : {false, true}) {
    const std::string text = ours.sign(archive, legacy);
    // The form is read from the signature text itself; the caller does not have to say which one
    // to expect.
    ASSERT_EQ(read_signature(text)->prehashed, !legacy);
    const auto verified = verify(text, key(ours));
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error;
  }
}

TEST_F(UpdateSignature, TheSettingsFormOfTheKeyIsItsFileInBase64) {
  const std::string file = read_file(ours.public_file);
  const auto from_setting = read_public_key_setting(encode_base64(file));
  ASSERT_TRUE(from_setting) << from_setting.error;
  EXPECT_EQ(from_setting->key, key(ours).key);
  EXPECT_EQ(from_setting->key_id, key(ours).key_id);
  EXPECT_FALSE(read_public_key_setting("not base64"));
  // Valid base64 of a key file whose key line decodes to three bytes, far too short for a key. The
  // outer decoding succeeds and the inner reading must fail.
  EXPECT_FALSE(read_public_key_setting(encode_base64("untrusted comment: x\nAAAA\n")));
}

TEST_F(UpdateSignature, AnyChangeToFileKeyOrTrustedCommentFails) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string text = ours.sign(archive, legacy);

    std::string flipped = content;
    // Flips the lowest bit of one byte, turning a q into a p, and leaves the length as it was.
    flipped[1000] ^= 1;
    write_file(archive, flipped);
    EXPECT_EQ(verify(text, key(ours)).error.code, "bad_signature");

    write_file(archive, content.substr(0, content.size() - 1));
    EXPECT_EQ(verify(text, key(ours)).error.code, "bad_signature");
    // Puts the signed content back, so the failures below can come only from the key or the
    // comment.
    write_file(archive, content);

    // Another key: its id differs; with the id copied, the signature itself fails.
    EXPECT_EQ(verify(text, key(other)).error.message, "update signature: made with another key");
    // With the right id the impostor gets past the id comparison, and only the cryptographic check
    // is left to stop it.
    PublicKey impostor = key(other);
    impostor.key_id = key(ours).key_id;
    EXPECT_EQ(verify(text, impostor).error.message,
              "update signature: the file does not match its signature");

    // The trusted comment counts only through the global signature.
    std::string edited = text;
    // Searches for more than the label, because "trusted comment:" also occurs inside "untrusted
    // comment:" on the first line.
    const auto at = edited.find("trusted comment: quillet 0.7.0");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at + 17, 14, "quillet 9.9.9");
    EXPECT_EQ(verify(edited, key(ours)).error.message,
              "update signature: the trusted comment does not match its signature");

    // The untouched text still holds, so the failures above came from the changes and not from a
    // broken setup.
    EXPECT_TRUE(verify(text, key(ours)));
  }
}

TEST_F(UpdateSignature, MalformedSignaturesAreRefused) {
  const std::string text = ours.sign(archive);
  // Gives line n without its line end, counted from 0: untrusted comment, signature, trusted
  // comment, global signature. Keep n within these four; past the last line end, npos + 1 wraps to
  // 0 and the search starts over.
  auto line = [&](int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  };
  // Changes the second letter of the algorithm inside the decoded bytes. Length and base64 stay
  // valid, so the unknown algorithm is the only reason to refuse.
  std::string other_algorithm = *decode_base64(line(1));
  other_algorithm[1] = 'X';
  const std::string cases[] = {
      "",
      line(0) + "\n" + line(1) + "\n",
      line(0) + "\n" + line(1) + "\n" + line(2) + "\n" + "AAAA\n",
      line(0) + "\n" + encode_base64(other_algorithm) + "\n" + line(2) + "\n" + line(3),
      line(0) + "\n" + line(1) + "\nnot trusted: x\n" + line(3),
  };
  for (const auto& bad : cases) {
    EXPECT_EQ(read_signature(bad).error.code, "bad_signature") << bad;
  }
  // Windows line ends read the same.
  std::string crlf;
  // The global signature covers the trusted comment, so this holds only if the carriage return is
  // dropped before the check.
  for (int i = 0; i < 4; ++i) crlf += line(i) + "\r\n";
  EXPECT_TRUE(verify(crlf, key(ours)));
}

}  // namespace
}  // namespace quillet::update
