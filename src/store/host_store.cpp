/*
 * Routes a checked key to either the keychain or the plain file store and turns the result into an
 * `Outcome`.
 */
#include "store/host_store.h"

#include "core/store/plain_store.h"
#include "core/store/store_key.h"
#include "store/secret_store.h"

namespace quillet::store {

Outcome store_get(const std::string& app_data_dir, const std::string& key, bool secret) {
  if (auto bad = validate_store_key(key)) return failure(*bad);
  auto found = secret ? get_secret(key) : PlainStore(app_data_dir).get(key);
  if (!found) return failure(found.error);
  // A missing key is a success holding null, not a failure.
  if (!found.value) return success(nullptr);
  if (secret) {
    // JSON strings must be UTF-8, while a secret comes back as raw bytes.
    if (auto broken = utf8_error_text(*found.value)) return failure(*broken);
  }
  return success(json(std::move(*found.value)));
}

Outcome store_set(const std::string& app_data_dir, const std::string& key,
                  const std::optional<std::string>& value, bool secret) {
  if (auto bad = validate_store_key(key)) return failure(*bad);
  Result<Unit> done;
  if (secret) {
    // No value means delete; an empty string is still a value and is stored.
    done = value ? set_secret(key, *value) : delete_secret(key);
  } else {
    const PlainStore plain(app_data_dir);
    done = value ? plain.set(key, *value) : plain.remove(key);
  }
  return done ? success(nullptr) : failure(done.error);
}

}  // namespace quillet::store
