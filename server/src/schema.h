#pragma once
// The collections the server holds and the type of each of their fields.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

enum class FieldType { Text, Number, Bool, Date, Relation, Json };

struct Field {
  std::string name;
  FieldType type;
  std::string target;       // the related collection's name, for relations
  std::size_t max = 0;      // texts: the most characters (code points) accepted; 0 for no limit
  bool required = false;    // texts: a create must give one that is not blank, an update may not blank it
};

struct Collection {
  std::string id;
  std::string name;
  bool auth = false;  // the users collection: e-mail, password, tokens
  std::vector<Field> fields;  // every stored field except id, created and updated

  const Field* field(std::string_view name) const;
};

const std::vector<Collection>& collections();

// By name or by id; nullptr when there is no such collection.
const Collection* find_collection(std::string_view id_or_name);

// 15 characters of a to z and 0 to 9.
bool is_record_id(std::string_view text);

// `length` characters of a to z and 0 to 9 from the system's cryptographic generator.
std::string random_id(std::size_t length);

}  // namespace devserver
