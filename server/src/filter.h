#pragma once
// The list parameters `filter` and `sort`, compiled into SQL over the collection's own columns.
// Request text only ever reaches SQLite as bound values; column names come from the schema.
#include <string>
#include <string_view>

#include "error.h"
#include "schema.h"
#include "store.h"

namespace devserver {

// A condition with its bound values. An empty filter gives "1".
struct SqlCondition {
  std::string sql;
  std::vector<SqlValue> params;
};

// `auth_id` stands for @request.auth.id. A filter that does not parse is a 400.
Result<SqlCondition> compile_filter(const Collection& c, std::string_view filter, const std::string& auth_id);

// "name,-updated" gives an ORDER BY list; an unknown field is a 400.
Result<std::string> compile_sort(const Collection& c, std::string_view sort);

}  // namespace devserver
