// The database under the data folder: transactions that never stay open, and files only their
// owner reads.
#include "store.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "temp_dir.h"

namespace devserver {
namespace {

using nlohmann::json;

// Only the id varies, so each test can look up exactly the record it tried to write.
json client_record(const std::string& id) {
  return {{"id", id}, {"created", "2024-05-01 09:00:00.000Z"}, {"updated", "2024-05-01 09:00:00.000Z"},
          {"owner", "owner0000000001"}, {"name", "Acme"}};
}

TEST(Store, EveryWayOutOfATransactionEndsIt) {
  wrenfield::TempDir dir;
  auto store = Store::open(dir.path() / "data.db");
  ASSERT_TRUE(store) << store.error().message;
  const Collection& clients = *find_collection("clients");

  // The insert comes before the throw, so a missing rollback would leave a record for the check
  // below to find. The exception must also reach the caller unchanged.
  EXPECT_THROW((*store)->transaction([&]() -> Result<void> {
    if (auto r = (*store)->insert(clients, client_record("thrown000000001")); !r) return r;
    throw std::runtime_error("a request failed half-way");
  }),
               std::runtime_error);
  // Returning an error has to undo the insert just as a throw does, and hand the same error back.
  const auto refused = (*store)->transaction([&]() -> Result<void> {
    if (auto r = (*store)->insert(clients, client_record("refused00000001")); !r) return r;
    return std::unexpected(bad_request("refused"));
  });
  EXPECT_EQ(refused.error().message, "refused");

  // Runs on the same store after both failures, so it also shows that neither left a transaction
  // open.
  const auto written = (*store)->transaction([&] { return (*store)->insert(clients, client_record("written00000001")); });
  ASSERT_TRUE(written) << written.error().message;
  // Calling value() throws if the lookup itself failed, so a database error cannot pass for an
  // absent record.
  for (const char* id : {"thrown000000001", "refused00000001"}) EXPECT_FALSE((*store)->find(clients, id).value()) << id;
  EXPECT_TRUE((*store)->find(clients, "written00000001").value());
}

TEST(Store, TheDatabaseAndItsJournalAreTheOwnersAlone) {
  wrenfield::TempDir dir;
  const auto file = dir.path() / "data.db";
  {
    auto store = Store::open(file);
    ASSERT_TRUE(store);
    // SQLite needs a write before the journal files are sure to exist, and it normally removes
    // them when the last connection closes, so their modes are checked while the store is open.
    ASSERT_TRUE((*store)->insert(*find_collection("clients"), client_record("written00000001")));
    for (const char* name : {"data.db", "data.db-wal", "data.db-shm"}) {
      // Compares the whole mode, so a single extra bit for group or others fails the test.
      EXPECT_EQ(std::filesystem::status(dir.path() / name).permissions(),
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << name;
    }
  }
  // A database an earlier version left readable to all is closed to others when next opened.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  // The temporary store closes at the end of this statement, so the next check sees the mode that
  // stays on disk.
  ASSERT_TRUE(Store::open(file));
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace devserver
