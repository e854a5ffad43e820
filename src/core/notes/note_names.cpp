/*
 * Normalises and compares names, splits ids and group paths into checked components, and converts
 * between trash entry names and their parts. Comparison, path splitting and trash parsing all pass
 * their text through to_nfc, so bytes that are not UTF-8 stop there as an empty optional. The
 * check for hidden characters stands apart: none of the other functions here calls it, so a caller
 * that needs it must ask. trash_name and parse_trash_name are two halves of one format and have to
 * change together. No state is kept between calls.
 */
#include "core/notes/note_names.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace quillet::notes {
namespace {

struct GFree {
  void operator()(gchar* p) const noexcept { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// True when no character of the (valid UTF-8) text can change under NFC: everything below the
// combining marks (U+0300) and the Cyrillic letters. Names in those scripts skip the normaliser.
bool stays_nfc(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes from 0xE0 up start longer sequences, which go to the normaliser; the bounds test
    // keeps text[i + 1] inside the view when a two-byte sequence is cut short.
    if (lead >= 0xE0 || i + 1 >= text.size()) return false;
    // The bytes D1 91 give (0x11 << 6) | 0x11 = 0x451, a Cyrillic letter inside the first accepted
    // range. The second byte is not checked to be a continuation byte, so a true result means
    // something only for valid UTF-8.
    const unsigned c = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
    if (!(c < 0x300 || (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F))) return false;
    i += 2;
  }
  return true;
}

// Builds the comparison key: NFC, then lower case character by character, then NFC again because
// lower-casing can leave a sequence that is not composed. The loop may stop at the terminator, as
// to_nfc refuses text with an embedded NUL.
std::optional<std::string> name_key(std::string_view name) {
  auto nfc = to_nfc(name);
  if (!nfc) return std::nullopt;
  std::string lower;
  lower.reserve(nfc->size());
  for (const char* p = nfc->c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // U+0130 lower-cases to "i" with a combining dot above outside Turkic locales;
    // g_unichar_tolower gives the single-character form only. Per-character mapping keeps the
    // process locale out.
    if (c == 0x0130) {
      lower += "i\xCC\x87";
      continue;
    }
    // g_unichar_to_utf8 writes up to six bytes with no terminator, so its returned length bounds
    // the append.
    char buf[6];
    lower.append(buf, g_unichar_to_utf8(g_unichar_tolower(c), buf));
  }
  return to_nfc(lower);
}

std::optional<std::vector<std::string>> library_parts(std::string_view path,
                                                      std::size_t max_parts) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  auto nfc = to_nfc(path);
  if (!nfc) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = nfc->find('/', start);
    std::string part =
        nfc->substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The empty test refuses a leading, doubled or trailing slash: "a/" leaves start at the end of
    // the text and yields an empty last part.
    if (part.empty() || part.front() == '.') return std::nullopt;
    parts.push_back(std::move(part));
    if (parts.size() > max_parts) return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr std::size_t kStampLength = 19;  // 2025-03-07-14-05-09

// The stamp's six numbers when `text` is one.
std::optional<std::array<int, 6>> read_stamp(std::string_view text) {
  if (text.size() != kStampLength) return std::nullopt;
  constexpr std::size_t kStarts[6] = {0, 5, 8, 11, 14, 17};
  constexpr std::size_t kLengths[6] = {4, 2, 2, 2, 2, 2};
  std::array<int, 6> numbers{};
  for (int i = 0; i < 6; ++i) {
    const auto field = text.substr(kStarts[i], kLengths[i]);
    // Checked before std::stoi, which would throw on a field that does not begin with a number.
    if (!digits(field)) return std::nullopt;
    if (i > 0 && text[kStarts[i] - 1] != '-') return std::nullopt;
    numbers[i] = std::stoi(std::string(field));
  }
  return numbers;
}

}  // namespace

bool has_hidden_characters(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x20 || lead == 0x7F) return true;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const char* next = g_utf8_find_next_char(name.data() + i, name.data() + name.size());
    // A null `next` means the last character runs to the end of the view, so the remaining bytes
    // are its length.
    const std::size_t length =
        next ? static_cast<std::size_t>(next - (name.data() + i)) : name.size() - i;
    const gunichar c = g_utf8_get_char_validated(name.data() + i, static_cast<gssize>(length));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      ++i;  // not UTF-8: its bytes are no characters of these kinds
      continue;
    }
    if ((c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return true;
    i += length;
  }
  return false;
}

bool surely_nfc(std::string_view text) {
  // Both halves are needed: stays_nfc does not validate the bytes it decodes, and validation alone
  // says nothing about the normal form.
  return stays_nfc(text) && g_utf8_validate_len(text.data(), text.size(), nullptr);
}

std::optional<std::string> to_nfc(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
  if (stays_nfc(text)) return std::string(text);
  GText nfc(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC));
  if (!nfc) return std::nullopt;
  return std::string(nfc.get());
}

bool same_name(std::string_view a, std::string_view b) {
  // Equal bytes match even when they are not UTF-8; past this line such a name has no key and
  // matches nothing.
  if (a == b) return true;
  auto ka = name_key(a);
  auto kb = name_key(b);
  return ka && kb && *ka == *kb;
}

std::optional<std::vector<std::string>> note_id_parts(std::string_view id) {
  return library_parts(id, kMaxGroupDepth + 1);
}

std::optional<std::vector<std::string>> group_path_parts(std::string_view path) {
  return library_parts(path, kMaxGroupDepth);
}

const char* kind_word(Kind kind) { return kind == Kind::Note ? "note" : "group"; }

std::string trash_stamp(std::time_t at) {
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string trash_name(std::string_view base_name, Kind kind, std::time_t at) {
  std::string name(base_name);
  name += ' ';
  name += trash_stamp(at);
  if (kind == Kind::Note) name += kNoteSuffix;
  return name;
}

std::optional<TrashEntry> parse_trash_name(std::string_view key, bool is_folder) {
  std::string_view rest = key;
  const bool has_md = rest.size() >= kNoteSuffix.size() &&
                      rest.substr(rest.size() - kNoteSuffix.size()) == kNoteSuffix;
  if (has_md) rest.remove_suffix(kNoteSuffix.size());
  // A note must end in ".md" and a folder must not, so the two flags have to differ.
  if (has_md == is_folder) return std::nullopt;
  // The size test keeps the subtraction from wrapping. For "Plan 2025-03-07-14-05-09", 24
  // characters long, the index is 24 - 19 - 1 = 4, the space before the stamp.
  if (rest.size() < kStampLength + 1 || rest[rest.size() - kStampLength - 1] != ' ')
    return std::nullopt;
  auto numbers = read_stamp(rest.substr(rest.size() - kStampLength));
  if (!numbers) return std::nullopt;
  auto name = to_nfc(rest.substr(0, rest.size() - kStampLength - 1));
  if (!name) return std::nullopt;
  std::tm utc{};
  utc.tm_year = (*numbers)[0] - 1900;
  utc.tm_mon = (*numbers)[1] - 1;
  utc.tm_mday = (*numbers)[2];
  utc.tm_hour = (*numbers)[3];
  utc.tm_min = (*numbers)[4];
  utc.tm_sec = (*numbers)[5];
  // timegm reads the fields as UTC, matching gmtime_r in trash_stamp; mktime would shift the
  // result by the local time zone.
  const std::time_t seconds = timegm(&utc);
  return TrashEntry{std::string(key), std::move(*name), is_folder ? Kind::Group : Kind::Note,
                    static_cast<std::int64_t>(seconds) * 1000};
}

std::string name_taken(Kind kind, std::string_view name) {
  return std::string(kind_word(kind)) + " \"" + std::string(name) + "\" already exists";
}

}  // namespace quillet::notes
