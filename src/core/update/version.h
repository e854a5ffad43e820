#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::update {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release ("-rc.1") and optional build
// metadata ("+abc"), which takes no part in the order.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};

// Nothing for a text that is not a semantic version (leading zeros, empty identifiers, a "v"
// prefix and surrounding spaces are refused).
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` comes before, equals or comes after `b` in precedence.
int compare_versions(const Version& a, const Version& b);

}  // namespace quillet::update
