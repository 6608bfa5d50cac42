/*
 * Builds SQL from the collection definitions and moves records between JSON objects and table
 * rows. open prepares the file, the connection and the tables, and hands out a store only when the
 * connection and tables are ready. Statements follow the field list in its order, so placeholders,
 * bound values and result columns match by position. Calls hold a recursive mutex, so those made
 * inside transaction on the same thread go through while other threads wait.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <fmt/format.h>
#include <sqlite3.h>

namespace devserver {
namespace {

using nlohmann::json;

// SQLite keeps the message of the latest call on the connection, so build the error before another
// call can replace it.
ApiError db_error(sqlite3* db) { return internal_error(fmt::format("database error: {}", sqlite3_errmsg(db))); }

// Some field names, such as when and end, are SQL keywords and need the quotes. Quotes inside a
// name aren't escaped, so names must come from the schema.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The defaults equal what to_sql writes for a missing value: 0, the JSON text null, or an empty
// string. Dates and relations are stored as text.
std::string column_type(FieldType type) {
  switch (type) {
    case FieldType::Number: return "REAL NOT NULL DEFAULT 0";
    case FieldType::Bool: return "INTEGER NOT NULL DEFAULT 0";
    case FieldType::Json: return "TEXT NOT NULL DEFAULT 'null'";
    default: return "TEXT NOT NULL DEFAULT ''";
  }
}

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves a null statement, which ok() reports; callers must check it before
  // binding.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // SQLITE_TRANSIENT makes SQLite copy the text at once. insert and replace bind temporary strings
  // that are gone before the statement runs.
  void bind(int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) sqlite3_bind_null(stmt_, index);
          else if constexpr (std::is_same_v<T, std::int64_t>) sqlite3_bind_int64(stmt_, index, v);
          else if constexpr (std::is_same_v<T, double>) sqlite3_bind_double(stmt_, index, v);
          else sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        value);
  }
  void bind_all(const std::vector<SqlValue>& values) {
    // SQLite numbers its parameters from 1, the vector from 0.
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  }
  // The byte count is asked for after the text, since fetching the text may convert the column.
  // Using the count keeps zero bytes inside the text; NULL becomes an empty string.
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// What a field holds as an SQL value.
SqlValue to_sql(const Field& f, const json& value) {
  // A missing or mistyped value becomes the column's default instead of an error: the string "5"
  // in a number field is stored as 0.
  switch (f.type) {
    case FieldType::Number: return value.is_number() ? value.get<double>() : 0.0;
    case FieldType::Bool: return static_cast<std::int64_t>(value.is_boolean() && value.get<bool>());
    case FieldType::Json: return value.dump();
    default: return value.is_string() ? value.get<std::string>() : std::string();
  }
}

// Number columns hold doubles, so 60 would come back as 60.0 in JSON; whole values are turned into
// integers, while 1.5 stays. The bound lies just under 2^53, up to which a double holds every
// integer exactly.
json number_json(double v) {
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}

json from_column(const Field& f, const Statement& st, int col) {
  switch (f.type) {
    case FieldType::Number: return number_json(sqlite3_column_double(st.get(), col));
    case FieldType::Bool: return sqlite3_column_int64(st.get(), col) != 0;
    // The last argument turns exceptions off, so text that doesn't parse gives a discarded value
    // and doesn't throw.
    case FieldType::Json: return json::parse(st.text(col), nullptr, false);
    default: return st.text(col);
  }
}

// read_row depends on this order: three fixed columns, then field i at column i + 3. passwordHash
// isn't selected, so a record read this way doesn't carry it.
std::string select_columns(const Collection& c) {
  std::string cols = "id, created, updated";
  for (const auto& f : c.fields) cols += ", " + quoted(f.name);
  return cols;
}

json read_row(const Collection& c, const Statement& st) {
  json record = {{"id", st.text(0)}, {"created", st.text(1)}, {"updated", st.text(2)}};
  for (std::size_t i = 0; i < c.fields.size(); ++i)
    record[c.fields[i].name] = from_column(c.fields[i], st, static_cast<int>(i + 3));
  return record;
}

}  // namespace

Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& file) {
  // The database holds password hashes: only its owner reads it. SQLite gives the journal files
  // the mode of the database itself.
  if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  // The mode given to open applies only to a file it creates, so this also narrows files left by
  // an earlier run. The results are ignored because the journal files may not exist.
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((file.string() + suffix).c_str(), 0600);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; the message must be read
    // from it before it is closed.
    auto err = internal_error(fmt::format("couldn't open {}: {}", file.string(), sqlite3_errmsg(db)));
    sqlite3_close(db);
    return std::unexpected(err);
  }
  // From here the store owns the connection, and an early return closes it.
  std::unique_ptr<Store> store(new Store(db));
  // Waits up to five seconds for a lock held by another connection. It is set first so that it
  // also covers the statements below.
  sqlite3_busy_timeout(db, 5000);
  if (auto r = store->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !r) return std::unexpected(r.error());
  if (auto r = store->create_tables(); !r) return std::unexpected(r.error());
  return store;
}

Store::~Store() { sqlite3_close(db_); }

Result<void> Store::exec(const std::string& sql) {
  std::lock_guard lock(mutex_);
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(db_error(db_));
  return {};
}

// Runs at every start and leaves existing tables and indexes alone.
Result<void> Store::create_tables() {
  for (const auto& c : collections()) {
    std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} (id TEXT PRIMARY KEY NOT NULL, created TEXT NOT NULL, "
                                  "updated TEXT NOT NULL",
                                  quoted(c.name));
    for (const auto& f : c.fields) sql += ", " + quoted(f.name) + " " + column_type(f.type);
    if (c.auth) sql += ", passwordHash TEXT NOT NULL DEFAULT ''";
    sql += ");";
    // Makes two e-mails that differ only in ASCII case a conflict, matching the comparison in
    // credentials.
    if (c.auth) sql += fmt::format("CREATE UNIQUE INDEX IF NOT EXISTS users_email ON {} (email COLLATE NOCASE);", quoted(c.name));
    if (c.field("owner")) sql += fmt::format("CREATE INDEX IF NOT EXISTS {0}_owner ON {1} (owner, updated);", c.name, quoted(c.name));
    if (auto r = exec(sql); !r) return r;
  }
  return {};
}

// The where and order texts go into the SQL as they are; only params are bound. A limit of -1
// means no limit to SQLite.
Result<std::vector<json>> Store::select(const Collection& c, const Query& q) {
  std::lock_guard lock(mutex_);
  Statement st(db_, fmt::format("SELECT {} FROM {} WHERE {} ORDER BY {} LIMIT {} OFFSET {}", select_columns(c),
                                quoted(c.name), q.where, q.order, q.limit, q.offset));
  if (!st.ok()) return std::unexpected(db_error(db_));
  st.bind_all(q.params);
  std::vector<json> rows;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) rows.push_back(read_row(c, st));
  // The loop also ends on an error, and then the rows read so far are dropped.
  if (rc != SQLITE_DONE) return std::unexpected(db_error(db_));
  return rows;
}

// Ignores the query's order, limit and offset, so it gives the total across all pages.
Result<std::int64_t> Store::count(const Collection& c, const Query& q) {
  std::lock_guard lock(mutex_);
  Statement st(db_, fmt::format("SELECT COUNT(*) FROM {} WHERE {}", quoted(c.name), q.where));
  if (!st.ok()) return std::unexpected(db_error(db_));
  st.bind_all(q.params);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return std::unexpected(db_error(db_));
  return sqlite3_column_int64(st.get(), 0);
}

Result<std::optional<json>> Store::find(const Collection& c, const std::string& id) {
  auto rows = select(c, Query{"id = ?", {id}, "rowid", 1, 0});
  if (!rows) return std::unexpected(rows.error());
  // No such row is a success with an empty optional, apart from a database error.
  if (rows->empty()) return std::optional<json>{};
  return std::optional<json>{std::move(rows->front())};
}

// Columns, marks and bound values must be added in the same order. id, created and updated have to
// be present, or at() throws; other missing fields get their defaults. A duplicate id or e-mail
// fails at the step.
Result<void> Store::insert(const Collection& c, const json& record, const std::string& password_hash) {
  std::lock_guard lock(mutex_);
  std::string cols = "id, created, updated", marks = "?, ?, ?";
  for (const auto& f : c.fields) cols += ", " + quoted(f.name), marks += ", ?";
  if (c.auth) cols += ", passwordHash", marks += ", ?";
  Statement st(db_, fmt::format("INSERT INTO {} ({}) VALUES ({})", quoted(c.name), cols, marks));
  if (!st.ok()) return std::unexpected(db_error(db_));
  int i = 1;
  for (const char* key : {"id", "created", "updated"}) st.bind(i++, record.at(key).get<std::string>());
  for (const auto& f : c.fields) st.bind(i++, to_sql(f, record.value(f.name, json())));
  if (c.auth) st.bind(i++, password_hash);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return std::unexpected(db_error(db_));
  return {};
}

// Writes every field, so pass the whole merged record: a field left out is reset to its default.
// created and the password hash stay as they are. An unknown id changes nothing and still
// succeeds.
Result<void> Store::replace(const Collection& c, const json& record) {
  std::lock_guard lock(mutex_);
  std::string sets = "updated = ?";
  for (const auto& f : c.fields) sets += ", " + quoted(f.name) + " = ?";
  Statement st(db_, fmt::format("UPDATE {} SET {} WHERE id = ?", quoted(c.name), sets));
  if (!st.ok()) return std::unexpected(db_error(db_));
  int i = 1;
  st.bind(i++, record.at("updated").get<std::string>());
  for (const auto& f : c.fields) st.bind(i++, to_sql(f, record.value(f.name, json())));
  st.bind(i, record.at("id").get<std::string>());
  if (sqlite3_step(st.get()) != SQLITE_DONE) return std::unexpected(db_error(db_));
  return {};
}

// Succeeds when the id doesn't exist. Relations in other records that point to it are not touched
// here.
Result<void> Store::remove(const Collection& c, const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement st(db_, fmt::format("DELETE FROM {} WHERE id = ?", quoted(c.name)));
  if (!st.ok()) return std::unexpected(db_error(db_));
  st.bind(1, id);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return std::unexpected(db_error(db_));
  return {};
}

Result<std::optional<Credentials>> Store::credentials(const std::string& email) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT id, passwordHash FROM \"users\" WHERE email = ? COLLATE NOCASE LIMIT 1");
  if (!st.ok()) return std::unexpected(db_error(db_));
  st.bind(1, email);
  const int rc = sqlite3_step(st.get());
  // An unknown e-mail gives an empty optional, so the caller can tell it from a database failure.
  if (rc == SQLITE_DONE) return std::optional<Credentials>{};
  if (rc != SQLITE_ROW) return std::unexpected(db_error(db_));
  return std::optional<Credentials>{Credentials{st.text(0), st.text(1)}};
}

}  // namespace devserver
