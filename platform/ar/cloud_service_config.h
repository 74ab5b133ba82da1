#pragma once
// Where the cloud recognition service is and who asks. Settings only: the package never logs or stores
// these.

#include <string>

namespace ar {

struct CloudServiceConfig {
  std::string serverAddress;
  std::string appId;
  std::string apiKey;
  std::string apiSecret;
};

}  // namespace ar
