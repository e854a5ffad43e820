/*
 * Turns the text of an update manifest into the one update to offer, or into nothing when the
 * running version is already as new. The version is settled first and the platform entry is looked
 * at only after it, so a manifest that offers nothing newer gives an empty success even when its
 * entry for the target is missing or malformed. Once a newer version is found, its address and
 * signature must both be usable, while the notes may be absent.
 */
#include "core/update/manifest.h"

#include <glib.h>

#include <memory>

#include "core/base64.h"
#include "core/json_limits.h"
#include "core/update/version.h"

namespace quillet::update {
namespace {

constexpr JsonLimits kManifestLimits{kMaxManifestBytes, 16};

// A field of another type counts as missing: a number given as "notes" is dropped quietly, but one
// given as "version" or "url" makes read_manifest fail.
std::optional<std::string> text_field(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Error manifest_error(std::string message) {
  return coded_error("bad_manifest", "update manifest: " + std::move(message));
}

}  // namespace

json FoundUpdate::to_page() const {
  return {{"version", version},
          {"notes", notes ? json(*notes) : json(nullptr)},
          {"notesEn", notes_en ? json(*notes_en) : json(nullptr)}};
}

bool is_https_url(std::string_view url) {
  // GLib reads up to a NUL, which a string_view need not end with.
  const std::string copy(url);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri.get());
  return g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") == 0 && host != nullptr &&
         *host != '\0' && g_uri_get_userinfo(uri.get()) == nullptr;
}

Result<std::optional<FoundUpdate>> read_manifest(std::string_view text,
                                                 std::string_view current_version,
                                                 std::string_view target) {
  const auto parsed = parse_json_within(text, kManifestLimits);
  if (!parsed || !parsed->is_object()) return manifest_error("not a JSON object");
  const json& manifest = *parsed;
  const auto version = text_field(manifest, "version");
  if (!version) return manifest_error("no version");
  const auto offered = parse_version(*version);
  // Only the first 64 bytes are quoted, which keeps a huge field out of the message.
  if (!offered) return manifest_error("not a semantic version: " + version->substr(0, 64));
  const auto current = parse_version(current_version);
  if (!current) return coded_error("bad_version", "the running version is not a semantic version");
  if (compare_versions(*offered, *current) <= 0) return std::optional<FoundUpdate>{};

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return manifest_error("no platforms");
  const auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object())
    return manifest_error("no entry for " + std::string(target));
  FoundUpdate found;
  found.version = *version;
  const auto url = text_field(*entry, "url");
  if (!url || !is_https_url(*url)) return manifest_error("the archive address is not https");
  found.url = *url;
  auto signature = text_field(*entry, "signature");
  if (!signature || signature->empty()) return manifest_error("no signature");
  // Base64 has neither spaces nor colons, so the opening words tell the two forms apart. The
  // decoded text is not examined here; read_signature checks its shape.
  if (signature->rfind("untrusted comment:", 0) != 0) {
    auto decoded = decode_base64(*signature);
    if (!decoded) return manifest_error("the signature is neither a signature file nor base64");
    signature = std::move(decoded);
  }
  found.signature = std::move(*signature);
  found.notes = text_field(manifest, "notes");
  found.notes_en = text_field(manifest, "notes_en");
  return std::optional<FoundUpdate>(std::move(found));
}

}  // namespace quillet::update
