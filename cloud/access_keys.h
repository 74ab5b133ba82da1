#pragma once
// Who may ask the service: the apps (recognition and maps, each with a request rate) and the admins (target
// management too), read from a JSON keys file. The secrets stay in memory and are never written out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct AccessKey {
  std::string id;
  std::string key;
  std::string secret;
  bool admin = false;
  // Requests a second an app may make; 0 for no limit (admins).
  double requestsPerSecond = 0;
};

class AccessKeys {
 public:
  AccessKeys() = default;
  // {"apps":[{"id","key","secret","requestsPerSecond"}],"admins":[{"id","key","secret"}]}; throws
  // std::invalid_argument naming the entry and field at fault, never a secret.
  static AccessKeys Parse(std::string_view json);
  static AccessKeys Load(const std::string& path);

  void Add(AccessKey key) { keys_.push_back(std::move(key)); }
  // The entry of an app or admin id, whose key the caller still compares.
  const AccessKey* Find(std::string_view id) const;
  std::size_t Size() const { return keys_.size(); }

 private:
  std::vector<AccessKey> keys_;
};

}  // namespace cloud
