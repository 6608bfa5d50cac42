#pragma once
// The SQLite database under the data folder: one table per collection, one column per field.
// Records cross this boundary as JSON objects with every field present and typed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "schema.h"

struct sqlite3;

namespace devserver {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// A WHERE clause built by this program (never from request text) and its bound values.
struct Query {
  std::string where = "1";
  std::vector<SqlValue> params;
  std::string order = "rowid";
  std::int64_t limit = -1;
  std::int64_t offset = 0;
};

struct Credentials {
  std::string user_id;
  std::string password_hash;
};

class Store {
 public:
  static Result<std::unique_ptr<Store>> open(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // All methods: any thread; calls are serialised.
  Result<std::vector<nlohmann::json>> select(const Collection& c, const Query& q);
  Result<std::int64_t> count(const Collection& c, const Query& q);
  Result<std::optional<nlohmann::json>> find(const Collection& c, const std::string& id);
  // For the users collection, `password_hash` is stored beside the record.
  Result<void> insert(const Collection& c, const nlohmann::json& record, const std::string& password_hash = {});
  Result<void> replace(const Collection& c, const nlohmann::json& record);
  Result<void> remove(const Collection& c, const std::string& id);
  Result<std::optional<Credentials>> credentials(const std::string& email);

  // Runs `body` inside one transaction, committed when it returns a value and rolled back on
  // every other way out, an exception included, so that no request leaves it open.
  template <class F>
  auto transaction(F&& body) -> decltype(body()) {
    std::lock_guard lock(mutex_);
    OpenTransaction open(*this);
    if (auto begun = open.begin(); !begun) return std::unexpected(begun.error());
    auto result = body();
    if (result) {
      if (auto committed = open.commit(); !committed) return std::unexpected(committed.error());
    }
    return result;
  }

 private:
  // A transaction that rolls back when it goes out of scope uncommitted.
  class OpenTransaction {
   public:
    explicit OpenTransaction(Store& store) : store_(store) {}
    OpenTransaction(const OpenTransaction&) = delete;
    OpenTransaction& operator=(const OpenTransaction&) = delete;
    ~OpenTransaction() {
      if (open_) (void)store_.exec("ROLLBACK");
    }
    Result<void> begin() {
      auto begun = store_.exec("BEGIN IMMEDIATE");
      open_ = begun.has_value();
      return begun;
    }
    Result<void> commit() {
      auto committed = store_.exec("COMMIT");
      if (committed) open_ = false;
      return committed;
    }

   private:
    Store& store_;
    bool open_ = false;
  };

  explicit Store(sqlite3* db) : db_(db) {}
  Result<void> exec(const std::string& sql);
  Result<void> create_tables();

  sqlite3* db_;
  std::recursive_mutex mutex_;
};

}  // namespace devserver
