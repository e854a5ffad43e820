/*
 * Reads, writes and deletes secrets through libsecret, finding each item by a fixed service name
 * and the key as its account. The three operations are synchronous and block the calling thread
 * until the service answers. Each one checks the GError first, because a null or FALSE result
 * alone does not mean failure.
 */
#include "store/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace quillet::store {
namespace {

// DONT_MATCH_NAME: items are found by their two attributes alone, not by libsecret's own
// "xdg:schema" attribute.
const SecretSchema kSchema = {kSecretService,
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// std::unique_ptr skips its deleter for a null pointer, so results that may be null can be wrapped
// directly.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// Takes ownership of `raw` and frees it on return, so callers must not use the error afterwards.
Error from_gerror(GError* raw) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  return error_text(error && error->message ? error->message : "the secret service failed");
}

}  // namespace

Result<std::optional<std::string>> get_secret(std::string_view key) {
  // A string_view need not end in a zero byte, but libsecret takes attribute values as C strings,
  // hence the copy.
  const std::string account(key);
  GError* error = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
      &kSchema, nullptr, &error, "service", kSecretService, "account", account.c_str(), nullptr));
  if (error) return from_gerror(error);
  // Null without an error means that no item matched, which is reported as an empty optional and
  // not as a failure.
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  // The length is taken from libsecret, so a secret with a zero byte inside, such as the three
  // bytes 'a', 0, 'b', comes back whole.
  const gchar* bytes = secret_value_get(value.get(), &length);
  // An empty secret is a value: "" rather than nothing.
  return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0));
}

Result<Unit> set_secret(std::string_view key, std::string_view bytes) {
  const std::string account(key);
  // An empty view may have a null data pointer, so "" stands in for it. The explicit size keeps
  // zero bytes within the value.
  std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(bytes.empty() ? "" : bytes.data(),
                                                                  static_cast<gssize>(bytes.size()),
                                                                  "application/octet-stream"));
  const std::string label = "Quillet: " + account;
  GError* error = nullptr;
  // Storing with the same attributes replaces the earlier item: one item per key.
  const gboolean stored = secret_password_store_binary_sync(
      &kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &error, "service",
      kSecretService, "account", account.c_str(), nullptr);
  if (error) return from_gerror(error);
  if (!stored) return error_text("the secret service did not store the value");
  return Unit{};
}

void connect_secret_service_in_background() {
  // libsecret keeps the connected service for the process; the calls above then use it.
  secret_service_get(
      SECRET_SERVICE_OPEN_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_finish(result, &error);
        // A failed connection is dropped without a report; this step only prepares the service,
        // and the operations above return their own errors.
        if (error) g_error_free(error);
        if (service) g_object_unref(service);
      },
      nullptr);
}

// Deleting the same key twice succeeds both times, since only a GError counts as failure.
Result<Unit> delete_secret(std::string_view key) {
  const std::string account(key);
  GError* error = nullptr;
  // FALSE without an error means there was no item: that is success.
  secret_password_clear_sync(&kSchema, nullptr, &error, "service", kSecretService, "account",
                             account.c_str(), nullptr);
  if (error) return from_gerror(error);
  return Unit{};
}

}  // namespace quillet::store
