/*
 * Parses semantic version text and ranks two parsed versions. Parsing cuts the text from the back:
 * build metadata goes first, then the pre-release, and what remains must be three numbers. The
 * order relies on what parsing refuses, since identifiers without leading zeros can be compared by
 * length.
 */
#include "core/update/version.h"

#include <charconv>

namespace quillet::update {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits alone do not suffice: from_chars reports overflow, so 18446744073709551616 (2 to the
// 64th) gives nothing instead of a wrapped value.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Empty parts are kept, so "1..2" gives three parts and an empty text gives one; the callers
// refuse them by checking each part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = s.find(at, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? s.npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // The plus is sought before the dash because metadata may hold dashes: "1.2.3+a-b" has no
  // pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view build : split(text.substr(plus + 1), '.'))
      if (!is_identifier(build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    // Refused here because an empty `pre` means a plain release further down; "1.0.0-" would pass
    // as 1.0.0.
    if (pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) {
      if (!is_identifier(id)) return std::nullopt;
      // Applies to all-digit identifiers only: "01" is refused, "01a" is kept.
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (a.pre_release.empty() && b.pre_release.empty()) return 0;
  if (a.pre_release.empty()) return 1;
  if (b.pre_release.empty()) return -1;
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Numeric identifiers compare as numbers; without leading zeros, a longer one is larger.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      // A numeric identifier comes before one with letters: 1.0.0-1 precedes 1.0.0-alpha.
      return xn ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // The shared identifiers are equal, so the longer list comes later: rc precedes rc.1.
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace quillet::update
