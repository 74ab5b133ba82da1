#pragma once
// A signed HTTP client of the cloud service (docs/CLOUD_API.md): the address and credentials of the
// package's cloud settings, each request signed with the secret, which never travels. Blocking: run it off
// the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ar/cloud_service_config.h"

namespace ar {

struct ServiceReply {
  // 0 when no answer came (the service could not be reached or did not answer in time).
  int status = 0;
  std::string body;
  // Why no answer came, or the service's error text for a status of 400 and above.
  std::string error;
  bool Ok() const { return status >= 200 && status < 300; }
};

class ServiceClient {
 public:
  static constexpr int kTimeoutSeconds = 10;

  // Throws std::invalid_argument for an address that is not http://HOST[:PORT][/PREFIX] or https://...
  explicit ServiceClient(CloudServiceConfig config, int timeoutSeconds = kTimeoutSeconds);

  static bool IsServiceAddress(const std::string& address);

  // `path` starts with "/" and may carry a query; it is sent after the address's prefix as signed.
  ServiceReply Send(const std::string& method, const std::string& path, const std::string& body = {},
                    const std::string& contentType = "application/json") const;
  // "the service at http://HOST:PORT answered 401: the request is not signed by a known key", or "... cannot
  // be reached (Connection)", for messages; never with a credential.
  std::string Describe(const ServiceReply& reply) const;

  const std::string& Address() const { return config_.serverAddress; }

 private:
  CloudServiceConfig config_;
  std::string schemeHostPort_;
  std::string prefix_;
  int timeoutSeconds_;
};

}  // namespace ar
