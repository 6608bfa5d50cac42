#pragma once
// Record operations as PocketBase's record API performs them, with the one access rule of this
// server: a user sees and changes only the records it owns (and its own user record).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth.h"
#include "error.h"
#include "realtime.h"
#include "schema.h"
#include "store.h"

namespace devserver {

struct ListParams {
  std::int64_t page = 1;
  std::int64_t per_page = 30;
  std::string sort;
  std::string filter;
  std::string expand;
  std::string fields;
  bool skip_total = false;
};

class Records {
 public:
  Records(Store& store, RealtimeHub& hub) : store_(store), hub_(hub) {}

  // `viewer` is the signed-in user's id, empty for a guest. Any thread.
  Result<nlohmann::json> list(const Collection& c, const ListParams& p, const std::string& viewer);
  Result<nlohmann::json> view(const Collection& c, const std::string& id, const std::string& viewer,
                              const std::string& expand, const std::string& fields);
  Result<nlohmann::json> create(const Collection& c, const nlohmann::json& body, const std::string& viewer);
  Result<nlohmann::json> update(const Collection& c, const std::string& id, const nlohmann::json& body,
                                const std::string& viewer);
  Result<void> remove(const Collection& c, const std::string& id, const std::string& viewer);

  // The stored record of `id` when `viewer` may see it.
  Result<std::optional<nlohmann::json>> find_visible(const Collection& c, const std::string& id, const std::string& viewer);
  // Validates `body` field by field and merges it into `record` (a stored record or a fresh one);
  // `creating` also asks for every required field the body leaves out.
  Result<void> apply_fields(const Collection& c, nlohmann::json& record, const nlohmann::json& body,
                            const std::string& viewer, const std::string& failure, bool creating = false);
  // Writes a changed or new record and announces it; `created` tells which.
  Result<nlohmann::json> save(const Collection& c, nlohmann::json record, bool created, const std::string& password_hash = {});

  // The record as the API shows it: collection names added, hidden fields left out, relations
  // expanded along the comma-separated dotted paths.
  nlohmann::json present(const Collection& c, nlohmann::json record, const std::string& viewer,
                         const std::string& expand = {});
  static nlohmann::json blank(const Collection& c);
  Store& store() { return store_; }

 private:
  void announce(const Collection& c, const std::string& action, const nlohmann::json& stored);
  void expand_into(const Collection& c, nlohmann::json& record, const std::vector<std::string>& paths,
                   const std::string& viewer, int depth);
  Result<void> clear_references(const Collection& target, const std::string& id);

  Store& store_;
  RealtimeHub& hub_;
};

// The SQL condition that limits a query to what `viewer` may see.
Query visible_to(const Collection& c, const std::string& viewer);

}  // namespace devserver
