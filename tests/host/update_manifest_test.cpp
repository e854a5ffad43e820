/*
 * Checks how versions are read and ordered, then how an update manifest is turned into an offer,
 * into nothing or into an error. The manifest tests build a JSON document, dump it to text and
 * give it to read_manifest together with 0.6.0 as the version to beat. The answer has two layers:
 * the outer result fails when the manifest is unusable, and the optional inside is empty when
 * there is nothing newer. A test must therefore check the outer layer before it looks at the inner
 * one.
 */
#include <gtest/gtest.h>

#include "core/update/manifest.h"
#include "core/update/version.h"

namespace quillet::update {
namespace {

TEST(UpdateVersions, OnlySemanticVersionsAreRead) {
  // The last value is 2^64 - 1, the largest a 64-bit number holds; one more is refused below.
  for (const char* good : {"0.6.0", "10.20.30", "1.0.0-rc.1", "1.0.0-alpha-beta.7", "1.2.3+build.5",
                           "1.2.3-0.a+sha.9", "18446744073709551615.0.0"}) {
    EXPECT_TRUE(parse_version(good)) << good;
  }
  // Leading zeros fail in the core (01.2.3) as well as in the pre-release (1.2.3-01), while a lone
  // 0 passes above. An empty identifier fails after a hyphen, after a plus and between two dots.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3",
                          "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3-a$",
                          "1.x.3", "-1.2.3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(UpdateVersions, FollowSemanticPrecedence) {
  // Each comes before the next.
  const char* ordered[] = {"0.6.0",       "0.6.1",         "0.10.0",
                           "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "2.0.0"};
  // Compares all 13 × 13 pairs in both directions, each version with itself too, so a comparison
  // that is right only for neighbours or only one way round fails.
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      const int want = i < j ? -1 : i > j ? 1 : 0;
      const int got = compare_versions(*parse_version(ordered[i]), *parse_version(ordered[j]));
      // Reduces the result to its sign, since a comparison may answer with any negative or
      // positive number.
      EXPECT_EQ((got > 0) - (got < 0), want) << ordered[i] << " vs " << ordered[j];
    }
  }
  // Build metadata takes no part in precedence, so these two are equal though their texts differ.
  EXPECT_EQ(compare_versions(*parse_version("1.2.3+a"), *parse_version("1.2.3+b")), 0);
}

// The entry goes in for linux-x86_64, and nullptr becomes a JSON null there. The other platform's
// entry has no https address and no signature, so a manifest that passes shows that foreign
// entries are not checked.
json manifest(std::string version, json entry) {
  return {{"version", version},
          {"notes", "Новое"},
          {"notes_en", "What is new"},
          {"pub_date", "2026-12-01T10:00:00Z"},
          {"platforms", {{"linux-x86_64", entry}, {"darwin-aarch64", {{"url", "x"}}}}}};
}

const json kEntry = {{"url", "https://updates.test/quillet-0.7.0.tar.gz"},
                     {"signature", "untrusted comment: x\nAAAA\ntrusted comment: t\nBBBB\n"}};

TEST(UpdateManifest, OffersANewerVersionWithItsNotesAndThisPlatformsArchive) {
  const auto found = read_manifest(manifest("0.7.0", kEntry).dump(), "0.6.0");
  ASSERT_TRUE(found) << found.error;
  ASSERT_TRUE(found->has_value());
  const FoundUpdate& u = **found;
  EXPECT_EQ(u.url, "https://updates.test/quillet-0.7.0.tar.gz");
  EXPECT_EQ(u.signature, kEntry["signature"]);
  // Comparing the whole object also proves that the address and the signature are not passed to
  // the page.
  EXPECT_EQ(u.to_page(),
            (json{{"version", "0.7.0"}, {"notes", "Новое"}, {"notesEn", "What is new"}}));
}

TEST(UpdateManifest, OffersNothingThatIsNotNewer) {
  // A pre-release comes before its release and build metadata does not count, so 0.6.0-rc.1 is
  // older than 0.6.0 and 0.6.0+rebuild is equal to it.
  for (const char* version : {"0.6.0", "0.5.9", "0.6.0-rc.1", "0.6.0+rebuild"}) {
    // Not even a missing platform entry matters then.
    const auto found = read_manifest(manifest(version, nullptr).dump(), "0.6.0");
    ASSERT_TRUE(found) << version << ": " << found.error;
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST(UpdateManifest, NotesThatAreNotTextsAreNone) {
  // One text gets the wrong type and the other is removed; both must become null without costing
  // the user the update.
  json m = manifest("0.7.0", kEntry);
  m["notes_en"] = json::array({"x"});
  m.erase("notes");
  const auto found = read_manifest(m.dump(), "0.6.0");
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->to_page()["notes"], nullptr);
  EXPECT_EQ((*found)->to_page()["notesEn"], nullptr);
}

TEST(UpdateManifest, TakesTheSignatureAsTextOrAsItsBase64) {
  json entry = kEntry;
  // This decodes to just the first line of a signature file and is still taken, so the structure
  // of the signature is not checked at this stage.
  entry["signature"] = "dW50cnVzdGVkIGNvbW1lbnQ6IHgK";  // "untrusted comment: x\n"
  const auto found = read_manifest(manifest("0.7.0", entry).dump(), "0.6.0");
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->signature, "untrusted comment: x\n");
}

TEST(UpdateManifest, RefusesWhatIsNoUsableManifest) {
  // Changes one field of an otherwise good entry, so that field alone can be the cause of the
  // refusal.
  auto with = [](const char* key, json value) {
    json entry = kEntry;
    entry[key] = value;
    return manifest("0.7.0", entry).dump();
  };
  json no_platforms = manifest("0.7.0", kEntry);
  no_platforms.erase("platforms");
  json bad_version = manifest("0.7.0", kEntry);
  bad_version["version"] = "seven";
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {"{\"version\": 7}", "no version"},
      {bad_version.dump(), "not a semantic version: seven"},
      {no_platforms.dump(), "no platforms"},
      {manifest("0.7.0", nullptr).dump(), "no entry for linux-x86_64"},
      {with("url", "http://updates.test/q.tar.gz"), "the archive address is not https"},
      {with("url", "https://user@updates.test/q.tar.gz"), "the archive address is not https"},
      {with("url", 5), "the archive address is not https"},
      {with("signature", ""), "no signature"},
      {with("signature", "not base64!"), "the signature is neither a signature file nor base64"},
  };
  for (const auto& [text, why] : cases) {
    const auto found = read_manifest(text, "0.6.0");
    ASSERT_FALSE(found) << text;
    EXPECT_EQ(found.error.code, "bad_manifest");
    EXPECT_EQ(found.error.message, std::string("update manifest: ") + why) << text;
  }
}

}  // namespace
}  // namespace quillet::update
