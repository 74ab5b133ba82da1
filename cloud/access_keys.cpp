/*
 * Turns the JSON keys file into the one list in which ids are looked up. Load reads the file and
 * passes its text to Parse, which reads the apps and then the admins into that list. A bad entry
 * throws std::invalid_argument and ends the whole parse, so a half-read list is never returned.
 */
#include "cloud/access_keys.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cloud/json_fields.h"

namespace cloud {

namespace {
std::string Field(const nlohmann::json& entry, const char* name, const std::string& where) {
  const auto found = entry.find(name);
  if (found == entry.end() || !found->is_string() || found->get<std::string>().empty())
    throw std::invalid_argument(where + " needs a non-empty string \"" + name + "\"");
  return found->get<std::string>();
}

void ReadEntries(const nlohmann::json& document, const char* list, bool admin, AccessKeys& keys) {
  const auto found = document.find(list);
  // A missing list adds nothing and is no error, so a file holding just {} gives an empty set of
  // keys.
  if (found == document.end()) return;
  if (!found->is_array()) throw std::invalid_argument(std::string("\"") + list + "\" must be a list");
  for (std::size_t i = 0; i < found->size(); ++i) {
    const nlohmann::json& entry = (*found)[i];
    const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) throw std::invalid_argument(where + " must be an object");
    AccessKey key;
    key.id = Field(entry, "id", where);
    key.key = Field(entry, "key", where);
    key.secret = Field(entry, "secret", where);
    key.admin = admin;
    // An app without the field keeps 0, which means no limit; in an admin's entry the field is not
    // read.
    if (!admin) {
      const auto rate = entry.find("requestsPerSecond");
      if (rate != entry.end()) {
        if (!PositiveNumber(*rate, key.requestsPerSecond))
          throw std::invalid_argument(where + ".requestsPerSecond must be a positive number");
      }
    }
    // Both lists end up in `keys`, so an id used by an app cannot be used again by an admin.
    if (keys.Find(key.id)) throw std::invalid_argument(where + ": the id \"" + key.id + "\" is given twice");
    keys.Add(std::move(key));
  }
}
}  // namespace

AccessKeys AccessKeys::Parse(std::string_view json) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the check
  // below turns into std::invalid_argument.
  const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object())
    throw std::invalid_argument("the keys file is not a JSON object");
  AccessKeys keys;
  ReadEntries(document, "apps", false, keys);
  ReadEntries(document, "admins", true, keys);
  return keys;
}

AccessKeys AccessKeys::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::invalid_argument("cannot read the keys file " + path);
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return Parse(text.str());
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(path + ": " + e.what());
  }
}

// The pointer goes into the vector, so a later Add may leave it dangling.
const AccessKey* AccessKeys::Find(std::string_view id) const {
  for (const AccessKey& key : keys_) {
    if (key.id == id) return &key;
  }
  return nullptr;
}

}  // namespace cloud
