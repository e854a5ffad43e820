#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::store {

// Every value comes in through one bridge message, so none is larger than a message may be; a
// larger file is no value the page wrote and is refused unread.
inline constexpr std::size_t kMaxValueBytes = 128u << 20;
inline constexpr const char* kValueTooLarge = "the stored value is too large";
inline constexpr const char* kNotAValue = "the stored value is not a regular file";

// Plain store values: one file per key in the store folder, holding exactly the value's bytes.
// The key must have passed validate_store_key.
class PlainStore {
 public:
  // The store folder is "sync" in the app data folder; an empty app data folder is one that
  // could not be determined.
  explicit PlainStore(std::string app_data_dir) : app_data_dir_(std::move(app_data_dir)) {}

  // The store folder, created with its missing parents: "unknown path", or the I/O error text.
  Result<std::string> dir() const;

  // The value, or nothing when the key has no file; "stream did not contain valid UTF-8" for a
  // file that is not UTF-8 (the file stays as it is). A link, anything but a regular file, and a
  // file past kMaxValueBytes are refused without being read.
  Result<std::optional<std::string>> get(std::string_view key) const;
  // Replaces the value in one step: a failed write leaves the previous value in place.
  Result<Unit> set(std::string_view key, std::string_view value) const;
  // Deleting a key without a value succeeds.
  Result<Unit> remove(std::string_view key) const;

 private:
  std::string app_data_dir_;
};

}  // namespace quillet::store
