// The saved session in a real keyring (the test runs inside its own D-Bus session).
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include "server_sync/auth_storage.h"
#include "config.h"

namespace wrenfield {
namespace {

using auth_storage::StoredSession;

// Writes a secret under the same attributes, bypassing the module.
void store_raw(const char* secret) {
  GError* error = nullptr;
  const SecretSchema schema = {"test.Raw", SECRET_SCHEMA_DONT_MATCH_NAME,
                               {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {nullptr, {}}}};
  // The variadic call below takes C strings, so a terminated copy is made first and must live
  // until the call returns.
  const std::string service(kBundleIdentifier);
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", secret, nullptr, &error,
                                         "service", service.c_str(), "account", "pb_auth", nullptr));
}

// The keyring outlasts a single test, so this one clears it first to start from a known empty
// state.
TEST(AuthStorage, SaveLoadReplaceAndClear) {
  auth_storage::clear();
  EXPECT_FALSE(auth_storage::load());
  ASSERT_TRUE(auth_storage::save({"tok-1", "u1", "a@example.com", "https://api.example.test"}));
  EXPECT_EQ(*auth_storage::load(), (StoredSession{"tok-1", "u1", "a@example.com", "https://api.example.test"}));
  ASSERT_TRUE(auth_storage::save({"tok-2", "u2", "b@example.com", "https://api.example.test"}));
  EXPECT_EQ(auth_storage::load()->token, "tok-2") << "one item, replaced";

  // If the queued save ran after the clear, the load below would find tok-3. The two calls must
  // take effect in the order they were made.
  auth_storage::save_in_background({"tok-3", "u3", "c@example.com"});
  auth_storage::clear();
  EXPECT_FALSE(auth_storage::load()) << "a clear never overtakes the save asked for before it";
  auth_storage::clear();  // a missing item is fine
}

TEST(AuthStorage, MalformedSecretIsNoSessionAndStaysInPlace) {
  // The three cases are text that isn't JSON, a missing record, and a token that is a number
  // rather than a string. A session needs a string token and a record.
  for (const char* secret : {"not json", R"({"token": "t"})", R"({"token": 1, "record": {}})"}) {
    store_raw(secret);
    EXPECT_FALSE(auth_storage::load()) << secret;
  }
  // With a good token, a bad id doesn't spoil the session: the number 5 reads as an empty string,
  // and so do the absent email and server.
  store_raw(R"({"token": "t", "record": {"id": 5, "extra": true}})");
  EXPECT_EQ(*auth_storage::load(), (StoredSession{"t", "", "", ""})) << "other keys ignored, id and server read leniently";
  auth_storage::clear();
}

// The dump is compared as text, so the key order token, record, serverUrl counts as well as the
// values. Reading accepts an empty record and leaves id and email empty.
TEST(AuthStorage, StoredFormHoldsTheTokenTheUserAndTheServerThatIssuedIt) {
  EXPECT_EQ(StoredSession({"t", "u", "e", "https://s"}).to_json().dump(),
            R"({"token":"t","record":{"id":"u","email":"e"},"serverUrl":"https://s"})");
  EXPECT_EQ(StoredSession::read(Json::parse(R"({"token":"t","record":{},"serverUrl":"https://s"})")),
            (StoredSession{"t", "", "", "https://s"}));
}

}  // namespace
}  // namespace wrenfield
