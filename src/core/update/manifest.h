#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::update {

// The entry of the update manifest's "platforms" that this build installs.
inline constexpr const char* kUpdateTarget = "linux-x86_64";
// No manifest of ours comes near this; a larger answer is not one.
inline constexpr std::size_t kMaxManifestBytes = 1u << 20;

// A newer version that the manifest offers for this platform.
struct FoundUpdate {
  std::string version;
  std::string url;                      // of the signed archive, https
  std::string signature;                // the minisign signature file's text
  std::optional<std::string> notes;     // Russian release notes (the standard field)
  std::optional<std::string> notes_en;  // English ones (`notes_en`)

  // What "updater|check" answers: {version, notes, notesEn}, each note text or null.
  json to_page() const;
};

// Reads the manifest {version, notes, notes_en, pub_date, platforms: {<target>: {url,
// signature}}}. Nothing when its version is not newer than `current_version`; a failure when
// the text is no manifest, a version is not a semantic version, or a newer version has no usable
// entry for `target`. The signature may be given as the signature file's text or as its base64.
Result<std::optional<FoundUpdate>> read_manifest(std::string_view text,
                                                 std::string_view current_version,
                                                 std::string_view target = kUpdateTarget);

// An https URL with a host and no user part.
bool is_https_url(std::string_view url);

}  // namespace quillet::update
