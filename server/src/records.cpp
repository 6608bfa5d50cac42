/*
 * Reads, checks and writes the records of a collection on behalf of one viewer. Reads start from
 * visible_to(), which limits rows to the viewer's own, and end in present(), which shapes a stored
 * row for output. Writes run inside a store transaction: apply_fields() converts and checks the
 * request body, save() stamps and stores the record, and announce() hands the change to the
 * realtime hub. Deleting also walks the other collections for relations to the deleted record.
 * Stored rows and presented ones differ, so what present() returns should not be written back.
 */
#include "records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "clock.h"
#include "filter.h"

namespace devserver {
namespace {

using nlohmann::json;

constexpr int kMaxExpandDepth = 6;
constexpr std::int64_t kMaxPerPage = 1000;
// With kMaxPerPage this keeps the largest offset below 10^12, well within 64 bits.
constexpr std::int64_t kMaxPage = 1'000'000'000;
constexpr std::size_t kMinPasswordLength = 8;

// Drops empty items and the spaces around the rest: "a, b,,c " gives a, b and c. An item of spaces
// alone is emptied by the first erase, and the second then starts at npos + 1, which is 0.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) out.push_back(item);
    start = comma + 1;
  }
  return out;
}

json invalid(const std::string& code, const std::string& message) { return field_error(code, message); }

// Characters as people count them: UTF-8 lead bytes.
std::size_t character_count(const std::string& text) {
  // Continuation bytes have the form 10xxxxxx and are left out, so a two-byte "é" counts once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Blank as the web application trims: white space and line ends of ASCII and Unicode only.
bool is_blank(const std::string& text) {
  static constexpr std::string_view kSpaces[] = {" ", "\t", "\n", "\v", "\f", "\r", "\u00A0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                                 "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};
  std::string_view rest = text;
  while (!rest.empty()) {
    // Compared as whole byte sequences, because the Unicode spaces take two or three bytes in
    // UTF-8. An empty text never enters the loop and counts as blank.
    const auto space = std::find_if(std::begin(kSpaces), std::end(kSpaces), [&](std::string_view s) { return rest.starts_with(s); });
    if (space == std::end(kSpaces)) return false;
    rest.remove_prefix(space->size());
  }
  return true;
}

// A text field's own limits, on the value the request would store.
std::optional<json> text_refusal(const Field& f, const json& value) {
  // Expects the output of normalize(), where null has already become "", so a required text sent
  // as null is refused as blank.
  if (f.type != FieldType::Text || !value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (f.required && is_blank(text)) return invalid("validation_required", "Cannot be blank.");
  // A max of 0 means no limit.
  if (f.max && character_count(text) > f.max)
    return invalid("validation_max_text_constraint", "Must be no more than " + std::to_string(f.max) + " character(s).");
  return std::nullopt;
}

// A request value converted to the field's type the way PocketBase's field types accept it.
std::expected<json, json> normalize(const Field& f, const json& v) {
  switch (f.type) {
    case FieldType::Text:
      if (v.is_null()) return json("");
      if (v.is_string()) return v;
      // Takes the JSON spelling as text: 12 becomes "12" and true becomes "true".
      if (v.is_number() || v.is_boolean()) return json(v.dump());
      return std::unexpected(invalid("validation_invalid_value", "Must be a text."));
    case FieldType::Number: {
      if (v.is_null()) return json(0);
      if (v.is_number()) return v;
      if (v.is_boolean()) return json(v.get<bool>() ? 1 : 0);
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty()) return json(0);
        double d = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // The whole text must be a number, and isfinite() turns away "inf" and "nan", which
        // from_chars accepts. "1e3" is stored as the double 1000.0, which present() later shows as
        // 1000.
        if (ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(d)) return json(d);
      }
      return std::unexpected(invalid("validation_invalid_number", "Must be a valid number."));
    }
    case FieldType::Bool:
      if (v.is_null()) return json(false);
      if (v.is_boolean()) return v;
      if (v.is_number()) return json(v.get<double>() != 0);
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "true" || s == "1") return json(true);
        if (s == "false" || s == "0" || s.empty()) return json(false);
      }
      return std::unexpected(invalid("validation_invalid_bool", "Must be a boolean."));
    case FieldType::Date:
      if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return json("");
      // What gets stored is the spelling of format_time(), not the one the client sent.
      if (v.is_string())
        if (auto ms = parse_time(v.get_ref<const std::string&>())) return json(format_time(*ms));
      return std::unexpected(invalid("validation_invalid_date", "Must be a valid date."));
    case FieldType::Relation: {
      json value = v;
      // A list of one id is unwrapped and an empty list clears the relation: ["x"] becomes "x" and
      // [] becomes "". A longer list stays an array and falls through to the error.
      if (value.is_array() && value.size() <= 1) value = value.empty() ? json("") : value[0];
      if (value.is_null()) return json("");
      if (value.is_string()) return value;
      return std::unexpected(invalid("validation_invalid_value", "Must be a record id."));
    }
    case FieldType::Json: return v;
  }
  return v;
}

// A user record belongs to itself, so its owner is its own id.
std::string owner_of(const Collection& c, const json& record) {
  return c.auth ? record.value("id", "") : record.value("owner", "");
}

}  // namespace

// For a guest the condition is the constant 0, which is false for each row. The viewer is the
// first parameter, so callers that add conditions must put them after this one and append their
// parameters in the same order.
Query visible_to(const Collection& c, const std::string& viewer) {
  if (viewer.empty()) return Query{"0", {}};
  return Query{c.auth ? "id = ?" : "owner = ?", {viewer}};
}

// Gives each schema field a value of its type, so fields missing from a create request are still
// defined when the record is stored.
json Records::blank(const Collection& c) {
  json record = json::object();
  for (const auto& f : c.fields) {
    switch (f.type) {
      case FieldType::Number: record[f.name] = 0; break;
      case FieldType::Bool: record[f.name] = false; break;
      case FieldType::Json: record[f.name] = nullptr; break;
      default: record[f.name] = ""; break;
    }
  }
  return record;
}

// An error means the store failed; an empty optional means the row doesn't exist or belongs to
// someone else. The two cases of the latter can't be told apart, so view(), update() and remove()
// answer both with not_found().
Result<std::optional<json>> Records::find_visible(const Collection& c, const std::string& id, const std::string& viewer) {
  Query q = visible_to(c, viewer);
  q.where = "(" + q.where + ") AND id = ?";
  q.params.emplace_back(id);
  q.limit = 1;
  auto rows = store_.select(c, q);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<json>{};
  return std::optional<json>{std::move(rows->front())};
}

json Records::present(const Collection& c, json record, const std::string& viewer, const std::string& expand) {
  record["collectionId"] = c.id;
  record["collectionName"] = c.name;
  for (const auto& f : c.fields) {
    auto it = record.find(f.name);
    // Whole doubles go out as integers, 3.0 as 3. The bound lies just under 2^53, about 9.007e15,
    // up to which a double holds integers exactly, and it also keeps the cast in range.
    if (f.type == FieldType::Number && it != record.end() && it->is_number_float()) {
      const double v = it->get<double>();
      if (std::trunc(v) == v && std::fabs(v) < 9e15) *it = static_cast<std::int64_t>(v);
    }
  }
  // Others see the email just when the record's emailVisibility is true; the user always sees
  // their own.
  if (c.auth && record.value("id", "") != viewer && !record.value("emailVisibility", false)) record.erase("email");
  if (!expand.empty()) expand_into(c, record, split_list(expand), viewer, 0);
  return record;
}

// Groups the paths by their first name, so a relation is loaded once however many paths go through
// it: "author.team" and "author.city" become author with the rest team and city.
void Records::expand_into(const Collection& c, json& record, const std::vector<std::string>& paths,
                          const std::string& viewer, int depth) {
  // Relations can form a circle, so the depth is bounded: calls at depths 0 to 5 do work.
  if (depth >= kMaxExpandDepth) return;
  std::map<std::string, std::vector<std::string>> by_field;
  for (const auto& path : paths) {
    const auto dot = path.find('.');
    auto& rest = by_field[path.substr(0, dot)];
    if (dot != std::string::npos) rest.push_back(path.substr(dot + 1));
  }
  json expanded = json::object();
  for (const auto& [name, rest] : by_field) {
    const Field* f = c.field(name);
    if (!f || f->type != FieldType::Relation) continue;
    const std::string id = record.value(name, "");
    const Collection* target = find_collection(f->target);
    if (id.empty() || !target) continue;
    auto found = find_visible(*target, id, viewer);
    // A related record that can't be read or isn't visible to the viewer is left out, and the main
    // record is still returned.
    if (!found || !*found) continue;
    // Called without an expand text on purpose of depth: passing the rest here would start again
    // at depth 0 and get round the limit, so the next line recurses with depth + 1.
    json related = present(*target, std::move(**found), viewer);
    if (!rest.empty()) expand_into(*target, related, rest, viewer, depth + 1);
    expanded[name] = std::move(related);
  }
  if (!expanded.empty()) record["expand"] = std::move(expanded);
}

// Compiles the filter and sort first, so a mistake in either is reported before the store is
// queried.
Result<json> Records::list(const Collection& c, const ListParams& p, const std::string& viewer) {
  auto filter = compile_filter(c, p.filter, viewer);
  if (!filter) return std::unexpected(filter.error());
  auto order = compile_sort(c, p.sort);
  if (!order) return std::unexpected(order.error());
  Query q = visible_to(c, viewer);
  // The parentheses matter: without them an OR in the filter would bind outside the owner
  // condition and let in other users' rows.
  q.where = "(" + q.where + ") AND (" + filter->sql + ")";
  q.params.insert(q.params.end(), filter->params.begin(), filter->params.end());
  q.order = *order;
  const std::int64_t page = std::clamp<std::int64_t>(p.page, 1, kMaxPage);
  // Zero or less means the default of 30, and 5000 is cut to 1000. The reply carries these
  // adjusted numbers, not the requested ones.
  const std::int64_t per_page = std::clamp<std::int64_t>(p.per_page <= 0 ? 30 : p.per_page, 1, kMaxPerPage);
  q.limit = per_page;
  q.offset = (page - 1) * per_page;
  auto rows = store_.select(c, q);
  if (!rows) return std::unexpected(rows.error());
  // Both totals stay at -1 when the client asked to skip counting.
  std::int64_t total_items = -1, total_pages = -1;
  if (!p.skip_total) {
    auto n = store_.count(c, q);
    if (!n) return std::unexpected(n.error());
    total_items = *n;
    // Rounds up: 61 items at 30 a page give (61 + 29) / 30 = 3 pages, and no items give 0.
    total_pages = (total_items + per_page - 1) / per_page;
  }
  const auto keep = split_list(p.fields);
  json items = json::array();
  for (auto& row : *rows) {
    json item = present(c, std::move(row), viewer, p.expand);
    if (!keep.empty() && std::find(keep.begin(), keep.end(), "*") == keep.end()) {
      json picked = json::object();
      for (const auto& k : keep) {
        // Just the top-level key is used, so "expand.author" keeps all of expand and
        // "title:excerpt" keeps title unchanged. Keys the item lacks are skipped.
        const std::string key = k.substr(0, k.find_first_of(".:"));
        if (item.contains(key)) picked[key] = item[key];
      }
      item = std::move(picked);
    }
    items.push_back(std::move(item));
  }
  return json{{"page", page}, {"perPage", per_page}, {"totalItems", total_items}, {"totalPages", total_pages},
              {"items", std::move(items)}};
}

Result<json> Records::view(const Collection& c, const std::string& id, const std::string& viewer,
                           const std::string& expand, const std::string& fields) {
  auto found = find_visible(c, id, viewer);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(not_found());
  json item = present(c, std::move(**found), viewer, expand);
  const auto keep = split_list(fields);
  // Without a field list, or with "*" in it, the whole record is returned.
  if (keep.empty() || std::find(keep.begin(), keep.end(), "*") != keep.end()) return item;
  json picked = json::object();
  for (const auto& k : keep) {
    const std::string key = k.substr(0, k.find_first_of(".:"));
    if (item.contains(key)) picked[key] = item[key];
  }
  return picked;
}

// Gathers one error per field so the client gets them together. Fields that passed are already
// written to the record when it fails, so the caller must discard the record then. A field absent
// from the body keeps the value the record came with.
Result<void> Records::apply_fields(const Collection& c, json& record, const json& body, const std::string& viewer,
                                   const std::string& failure, bool creating) {
  json errors = json::object();
  for (const auto& f : c.fields) {
    auto it = body.find(f.name);
    if (it == body.end()) {
      if (creating && f.required) errors[f.name] = invalid("validation_required", "Cannot be blank.");
      continue;
    }
    if (c.auth && (f.name == "email" || f.name == "verified")) continue;  // handled by the auth rules
    auto value = normalize(f, *it);
    if (!value) {
      errors[f.name] = value.error();
      continue;
    }
    if (auto refused = text_refusal(f, *value)) {
      errors[f.name] = std::move(*refused);
      continue;
    }
    // normalize() returns a string for a relation, so get_ref can't throw here. The id must name a
    // record the viewer can see; one owned by someone else gets the same error as one that doesn't
    // exist.
    if (f.type == FieldType::Relation && !value->get_ref<const std::string&>().empty()) {
      const std::string id = value->get<std::string>();
      const Collection* target = find_collection(f.target);
      auto found = target ? find_visible(*target, id, viewer) : Result<std::optional<json>>(std::optional<json>{});
      if (!found) return std::unexpected(found.error());
      if (!*found) {
        errors[f.name] = invalid("validation_missing_rel_records", "Failed to find all relation records with the provided ids.");
        continue;
      }
    }
    record[f.name] = std::move(*value);
  }
  if (!errors.empty()) return std::unexpected(bad_request(failure, std::move(errors)));
  return {};
}

// Stamps and stores a record that has passed its checks. A new one gets the same time in created
// and updated. The password hash goes to insert() alone, so an update doesn't carry one.
Result<json> Records::save(const Collection& c, json record, bool created, const std::string& password_hash) {
  const std::string stamp = format_time(next_stamp_ms());
  if (created) record["created"] = stamp;
  record["updated"] = stamp;
  auto written = created ? store_.insert(c, record, password_hash) : store_.replace(c, record);
  if (!written) return std::unexpected(written.error());
  // Comes after the write has succeeded, so a refused write is not announced.
  announce(c, created ? "create" : "update", record);
  return record;
}

// Presents the record as its owner would see it, email included, which fits because publish()
// delivers to that owner's streams alone.
void Records::announce(const Collection& c, const std::string& action, const json& stored) {
  const std::string owner = owner_of(c, stored);
  hub_.publish(c, action, present(c, stored, owner), owner);
}

Result<json> Records::create(const Collection& c, const json& body, const std::string& viewer) {
  const std::string failure = "Failed to create record.";
  // Guests may create records in auth collections, which is how they sign up, but nowhere else.
  if (!c.auth && viewer.empty()) return std::unexpected(bad_request(failure));
  json record = blank(c);
  const std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : "";
  // A missing, null or empty id asks the server to choose one; any other value must be a text that
  // is_record_id() accepts.
  if (body.contains("id") && !body["id"].is_null() && !(body["id"].is_string() && (id.empty() || is_record_id(id))))
    return std::unexpected(bad_request(failure, {{"id", invalid("validation_invalid_format", "Must be 15 characters of a to z and 0 to 9.")}}));
  // Hashing is slow on purpose, so it happens before the database is locked.
  std::string password_hash;
  if (c.auth) {
    const json password = body.value("password", json(""));
    // A password that is too short is left unhashed. The same length is tested again inside the
    // transaction and refused there, so an empty hash can't reach save() for an auth collection.
    if (password.is_string() && password.get_ref<const std::string&>().size() >= kMinPasswordLength) {
      auto hashed = Auth::hash_password(password.get<std::string>());
      if (!hashed) return std::unexpected(hashed.error());
      password_hash = std::move(*hashed);
    }
  }
  auto result = store_.transaction([&]() -> Result<json> {
    if (!id.empty()) {
      auto existing = store_.find(c, id);
      if (!existing) return std::unexpected(existing.error());
      if (*existing) return std::unexpected(id_taken(failure));
    }
    record["id"] = id.empty() ? "" : id;
    if (c.auth) {
      // value() with a text default throws when the stored type differs, so the type is tested
      // first and a non-text counts as empty.
      const std::string email = body.value("email", json("")).is_string() ? body.value("email", "") : "";
      const std::string password = body.value("password", json("")).is_string() ? body.value("password", "") : "";
      json errors = json::object();
      const auto at = email.find('@');
      if (email.empty()) errors["email"] = invalid("validation_required", "Cannot be blank.");
      else if (at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos)
        errors["email"] = invalid("is_email", "Must be a valid email address.");
      else if (auto taken = store_.credentials(email); !taken) return std::unexpected(taken.error());
      else if (*taken) errors["email"] = invalid("validation_not_unique", "Value must be unique.");
      if (password.size() < kMinPasswordLength)
        errors["password"] = invalid("validation_length_out_of_range", "The length must be at least 8.");
      // A missing confirmation reads as "", which can't equal a password of valid length.
      if (body.value("passwordConfirm", json("")) != json(password))
        errors["passwordConfirm"] = invalid("validation_values_mismatch", "Values don't match.");
      if (!errors.empty()) return std::unexpected(bad_request(failure, std::move(errors)));
      record["email"] = email;
    }
    if (auto r = apply_fields(c, record, body, viewer, failure, true); !r)
      return std::unexpected(r.error());
    // An owner left out becomes the viewer; naming someone else is refused. This has to follow
    // apply_fields(), which may have copied an owner from the body.
    if (!c.auth) {
      const std::string owner = record.value("owner", "");
      if (owner.empty()) record["owner"] = viewer;
      else if (owner != viewer) return std::unexpected(bad_request(failure));
    }
    if (record["id"].get<std::string>().empty()) {
      std::string fresh;
      // Draws again until the id is unused; a failing lookup ends the loop with its error.
      do {
        fresh = random_id(15);
        auto clash = store_.find(c, fresh);
        if (!clash) return std::unexpected(clash.error());
        if (!*clash) break;
      } while (true);
      record["id"] = fresh;
    }
    return save(c, std::move(record), true, password_hash);
  });
  if (!result) return result;
  return present(c, std::move(*result), c.auth ? result->value("id", "") : viewer);
}

Result<json> Records::update(const Collection& c, const std::string& id, const json& body, const std::string& viewer) {
  const std::string failure = "Failed to update record.";
  auto result = store_.transaction([&]() -> Result<json> {
    auto found = find_visible(c, id, viewer);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(not_found());
    json record = std::move(**found);
    if (c.auth) {
      json errors = json::object();
      // These keys are refused whenever they appear, even with an unchanged value, whereas an
      // email equal to the stored one is let through.
      for (const char* key : {"password", "oldPassword", "verified"})
        if (body.contains(key)) errors[key] = invalid("validation_not_supported", "This server does not change it.");
      if (body.contains("email") && body["email"] != record["email"])
        errors["email"] = invalid("validation_not_supported", "This server does not change it.");
      if (!errors.empty()) return std::unexpected(bad_request(failure, std::move(errors)));
    }
    if (auto r = apply_fields(c, record, body, viewer, failure); !r) return std::unexpected(r.error());
    // Checked after the body is applied, so a request can't hand the record to another user or
    // leave it without an owner.
    if (!c.auth && record.value("owner", "") != viewer) return std::unexpected(bad_request(failure));
    return save(c, std::move(record), false);
  });
  if (!result) return result;
  return present(c, std::move(*result), viewer);
}

// Finds each relation that points at the deleted record. Where the field is owner, the referring
// record is deleted too and its own references are cleared in turn; otherwise the field is blanked
// and the record saved, which announces an update. remove() calls this inside its transaction.
Result<void> Records::clear_references(const Collection& target, const std::string& id) {
  for (const auto& c : collections()) {
    for (const auto& f : c.fields) {
      if (f.type != FieldType::Relation || f.target != target.name) continue;
      // The field name comes from the schema and is quoted into the SQL, while the id is passed as
      // a parameter.
      auto rows = store_.select(c, Query{"\"" + f.name + "\" = ?", {id}});
      if (!rows) return std::unexpected(rows.error());
      for (auto& row : *rows) {
        if (f.name == "owner") {
          // A user's records go with the user.
          if (auto r = store_.remove(c, row["id"].get<std::string>()); !r) return r;
          // The row was read before the deletion, so its content and owner are still at hand for
          // the message.
          announce(c, "delete", row);
          if (auto r = clear_references(c, row["id"].get<std::string>()); !r) return r;
        } else {
          row[f.name] = "";
          if (auto r = save(c, std::move(row), false); !r) return std::unexpected(r.error());
        }
      }
    }
  }
  return {};
}

Result<void> Records::remove(const Collection& c, const std::string& id, const std::string& viewer) {
  return store_.transaction([&]() -> Result<void> {
    // This copy also serves the announcement at the end, when the row is no longer in the store.
    // Messages about dependent records go out before the one about the record itself.
    auto found = find_visible(c, id, viewer);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(not_found());
    if (auto r = store_.remove(c, id); !r) return r;
    if (auto r = clear_references(c, id); !r) return r;
    announce(c, "delete", **found);
    return {};
  });
}

}  // namespace devserver
