// The host store's commands against a real Secret Service (run by run.sh beside this file).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/host_store.h"
#include "store/secret_store.h"

namespace quillet::store {
namespace {

namespace fs = std::filesystem;

std::string data_dir() {
  return std::string(std::getenv("HOME")) + "/.local/share/com.orvane.quillet";
}

Outcome get(const std::string& key) { return store_get(data_dir(), key, true); }
Outcome set(const std::string& key, std::optional<std::string> value) {
  return store_set(data_dir(), key, value, true);
}

// Every item of the key, found by the two attributes alone.
int items_of(const std::string& key) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kSecretService));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(key.c_str()));
  GError* error = nullptr;
  GList* found =
      secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << error->message;
  const int count = static_cast<int>(g_list_length(found));
  g_list_free_full(found, g_object_unref);
  return count;
}

// Every file below HOME that holds `needle`.
std::vector<std::string> files_holding(const std::string& needle) {
  std::vector<std::string> hits;
  for (const auto& entry : fs::recursive_directory_iterator(std::getenv("HOME"))) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(needle) != std::string::npos) hits.push_back(entry.path());
  }
  return hits;
}

TEST(SecretStore, KeepsOneItemPerKeyWithTheLastValue) {
  EXPECT_EQ(get("sync-session").value, nullptr);  // never written
  ASSERT_TRUE(set("sync-session", "first-token-7c1").ok);
  ASSERT_TRUE(set("sync-session", "second-token-7c1 \xd0\xbf").ok);
  EXPECT_EQ(items_of("sync-session"), 1);
  EXPECT_EQ(get("sync-session").value, "second-token-7c1 \xd0\xbf");
  EXPECT_EQ(get("account-key").value, nullptr);  // keys do not share items
  // Only the keyring holds it; the key space stays out of the plain store.
  EXPECT_EQ(files_holding("second-token-7c1"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(data_dir() + "/sync/sync-session"));

  ASSERT_TRUE(set("sync-session", std::nullopt).ok);
  EXPECT_EQ(items_of("sync-session"), 0);
  EXPECT_EQ(get("sync-session").value, nullptr);
  EXPECT_TRUE(set("sync-session", std::nullopt).ok);  // clearing a missing item succeeds
  EXPECT_TRUE(delete_secret("account-key").ok);
}

TEST(SecretStore, AnEmptySecretIsAValue) {
  ASSERT_TRUE(set("account-key", "").ok);
  auto read = get("account-key");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value, "");
  EXPECT_TRUE(delete_secret("account-key").ok);
  EXPECT_EQ(get("account-key").value, nullptr);
}

TEST(SecretStore, BytesThatAreNotUtf8FailTheReadAndStay) {
  ASSERT_TRUE(set_secret("broken", "ok\xf0\x9f\x98z").ok);
  EXPECT_EQ(get("broken").error.message, "invalid utf-8 sequence of 3 bytes from index 2");
  ASSERT_TRUE(set_secret("broken", "abc\xe2\x82").ok);
  EXPECT_EQ(get("broken").error.message, "incomplete utf-8 byte sequence from index 3");
  EXPECT_EQ(items_of("broken"), 1);
  EXPECT_TRUE(set("broken", std::nullopt).ok);
}

TEST(SecretStore, ABadKeyFailsBeforeTheKeyringIsAsked) {
  EXPECT_EQ(set("bad/key", "x").error.message, "bad key: bad/key");
  EXPECT_EQ(get("").error.message, "bad key: ");
  EXPECT_EQ(set("9lives", std::nullopt).error.message, "bad key: 9lives");
  EXPECT_EQ(store_get(data_dir(), "a b", false).error.message, "bad key: a b");
  EXPECT_FALSE(fs::exists(data_dir()));  // no store folder was made either
}

// Runs the default main context for a while, so the background connection's answer arrives.
void settle() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      300,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

TEST(SecretStore, ReadsAndWritesWorkWhileAndAfterTheServiceConnectsInTheBackground) {
  connect_secret_service_in_background();
  // Still connecting: the synchronous calls do not wait on the pending connection.
  ASSERT_TRUE(set("early-key", "early-value-5e2").ok);
  EXPECT_EQ(get("early-key").value, "early-value-5e2");
  settle();
  EXPECT_EQ(get("early-key").value, "early-value-5e2");
  ASSERT_TRUE(set("early-key", std::nullopt).ok);
  EXPECT_EQ(get("early-key").value, nullptr);
}

TEST(NoSecretService, EveryCallFailsAndNothingGoesToAFile) {
  connect_secret_service_in_background();
  settle();
  auto stored = set("sync-session", "lonely-token-93d");
  EXPECT_FALSE(stored.ok);
  EXPECT_FALSE(stored.error.message.empty());
  EXPECT_FALSE(get("sync-session").ok);
  EXPECT_FALSE(set("sync-session", std::nullopt).ok);
  EXPECT_FALSE(delete_secret("sync-session").ok);
  EXPECT_EQ(files_holding("lonely-token-93d"), std::vector<std::string>{});
  // Plain values do not need it.
  EXPECT_TRUE(store_set(data_dir(), "rights", "{}", false).ok);
}

}  // namespace
}  // namespace quillet::store
