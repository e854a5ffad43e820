#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::store {

// Secret values of the host store, kept only in the Secret Service (the user's keyring) as
// items with the attributes service = "com.orvane.quillet.sync" and account = the store key.
// Synchronous D-Bus calls: main thread, or any one thread at a time. Without a Secret Service
// every call fails; nothing is ever written to a file instead.

inline constexpr const char* kSecretService = "com.orvane.quillet.sync";

// The item's bytes as stored (not checked for UTF-8), or nothing when there is no item.
Result<std::optional<std::string>> get_secret(std::string_view key);
// Stores the bytes, replacing the item with the same key.
Result<Unit> set_secret(std::string_view key, std::string_view bytes);
// Deletes the key's item; a key without an item succeeds.
Result<Unit> delete_secret(std::string_view key);

// Connects to the Secret Service (starting it when the bus activates it) without blocking, so
// that the first of the synchronous calls above finds the connection made instead of waiting on
// the main thread for the keyring to start. Main thread; failures are left to those calls.
void connect_secret_service_in_background();

}  // namespace quillet::store
