/*
 * Defines the data model once, in code, for the server to look up and for the store to turn into
 * tables and columns. Short helpers each make one field, so a collection reads as a list of typed
 * names. The list is built on the first call to collections() and stays unchanged afterwards, so
 * pointers and references into it remain valid while the server runs. Record ids are checked and
 * generated here over the same 36 characters.
 */
#include "schema.h"

#include <algorithm>

#include <openssl/rand.h>

namespace devserver {
namespace {

using enum FieldType;

Field text(std::string name) { return {std::move(name), Text, {}}; }
// What people name things with, as the web application limits them.
constexpr std::size_t kNameMax = 200;
constexpr std::size_t kDescriptionMax = 2000;
// The last two values are the length limit and the required flag: a name must not be blank, while
// a long_text may be.
Field name_text(std::string name) { return {std::move(name), Text, {}, kNameMax, true}; }
Field long_text(std::string name, std::size_t max) { return {std::move(name), Text, {}, max, false}; }
Field number(std::string name) { return {std::move(name), Number, {}}; }
Field flag(std::string name) { return {std::move(name), Bool, {}}; }
Field date(std::string name) { return {std::move(name), Date, {}}; }
Field json(std::string name) { return {std::move(name), Json, {}}; }
Field relation(std::string name, std::string target) { return {std::move(name), Relation, std::move(target)}; }

// Relation targets are collection names, not ids. The store creates a table from its entry only
// when the table is missing, so an existing database keeps the columns it was made with. An owner
// field also gives the table an index, and the true on users adds a password column outside the
// field list.
std::vector<Collection> build() {
  return {
      {"_pb_users_auth_",
       "users",
       true,
       {text("email"), flag("emailVisibility"), flag("verified"), text("name"), text("avatar"), text("timezone"),
        text("currency"), number("defaultRate"), text("businessName"), text("businessAddress"), text("taxId"),
        text("workspaceMode"), text("layoutMode"), date("onboardedAt")}},
      {"pbc_clients0001",
       "clients",
       false,
       {relation("owner", "users"), name_text("name"), text("email"), text("company"), text("address"), text("phone"),
        text("currency"), number("defaultRate"), text("notes"), flag("archived"), text("clientRef")}},
      {"pbc_projects001",
       "projects",
       false,
       {relation("owner", "users"), relation("client", "clients"), name_text("name"), text("code"), number("color"),
        number("rate"), flag("billable"), number("budgetHours"), text("status"), flag("archived"),
        flag("autoInvoice"), number("autoInvoiceDay"), text("localPath"), json("headings"), text("when"),
        flag("evening"), text("dueDate"), text("notes"), json("tags"), date("completedAt"), flag("canceled"),
        text("clientRef")}},
      {"pbc_tasks000001",
       "tasks",
       false,
       {relation("owner", "users"), relation("project", "projects"), relation("client", "clients"), text("heading"),
        name_text("title"), text("notes"), flag("done"), date("completedAt"), text("dueDate"), text("when"),
        flag("evening"), json("checklist"), json("tags"), json("repeat"), date("reminderAt"), flag("canceled"),
        number("position"), number("todayPosition"), number("estimateMin"), json("attachments"),
        text("clientRef")}},
      {"pbc_timeentries",
       "time_entries",
       false,
       {relation("owner", "users"), relation("project", "projects"), relation("task", "tasks"),
        long_text("description", kDescriptionMax),
        date("start"), date("end"), number("durationSec"), flag("billable"), number("rate"), flag("invoiced"),
        text("invoice"), text("source"), text("clientRef"), text("hold"), date("breakUntil"),
        number("carriedSec")}},
  };
}

}  // namespace

const Field* Collection::field(std::string_view wanted) const {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == wanted; });
  return it == fields.end() ? nullptr : &*it;
}

const std::vector<Collection>& collections() {
  // A local static is built once, even when several threads make the first call together.
  static const std::vector<Collection> all = build();
  return all;
}

// Both spellings lead to one entry: clients and pbc_clients0001 return the same pointer.
const Collection* find_collection(std::string_view id_or_name) {
  for (const auto& c : collections())
    if (c.name == id_or_name || c.id == id_or_name) return &c;
  return nullptr;
}

bool is_record_id(std::string_view text) {
  return text.size() == 15 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string random_id(std::size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes(length, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length));
  std::string id;
  // Maps a byte to one of 36 characters: byte 37 gives index 1, which is b. The array has 37
  // elements with its closing zero, so 36 is written out.
  for (unsigned char b : bytes) id += alphabet[b % 36];
  return id;
}

}  // namespace devserver
