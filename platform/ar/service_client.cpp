/*
 * Sends requests to the cloud service, each signed over its method, target, time and body. The
 * constructor checks the configured address and splits it once into the part a connection needs
 * and a path prefix. Send joins the prefix and the path, signs and sends the result, and reports
 * failures in the ServiceReply it returns. Describe then words such a reply for messages, and
 * takes status 0 to mean that no answer came.
 */
#include "platform/ar/service_client.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/io/request_signature.h"

namespace ar {

namespace {
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}
}  // namespace

bool ServiceClient::IsServiceAddress(const std::string& address) {
  return StartsWith(address, "http://") || StartsWith(address, "https://");
}

ServiceClient::ServiceClient(CloudServiceConfig config, int timeoutSeconds)
    : config_(std::move(config)), timeoutSeconds_(timeoutSeconds) {
  const std::string& address = config_.serverAddress;
  if (!IsServiceAddress(address)) {
    throw std::invalid_argument("the service address must start with http:// or https://");
  }
  const std::size_t hostStart = address.find("://") + 3;
  const std::size_t pathStart = address.find('/', hostStart);
  // Equal positions mean an empty host, as when a third slash directly follows the first two. A
  // query or fragment is refused because request paths are appended behind the address.
  if (address.find_first_of("?#", hostStart) != std::string::npos || pathStart == hostStart ||
      hostStart == address.size()) {
    throw std::invalid_argument("the service address must be http(s)://HOST[:PORT][/PREFIX]");
  }
  // Without a path, pathStart is npos and substr takes the whole address. Slashes at the prefix's
  // end are dropped because each request path brings its own: "/api/" and "/items" join to
  // "/api/items".
  schemeHostPort_ = address.substr(0, pathStart);
  prefix_ = pathStart == std::string::npos ? "" : address.substr(pathStart);
  while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

ServiceReply ServiceClient::Send(const std::string& method, const std::string& path, const std::string& body,
                                 const std::string& contentType) const {
  const std::string target = prefix_ + path;
  // Whole seconds since the epoch. The time header and the signature must carry this same reading,
  // or the two would not match.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const httplib::Headers headers = {
      {io::kAppHeader, config_.appId},
      {io::kKeyHeader, config_.apiKey},
      {io::kTimeHeader, std::to_string(now)},
      {io::kSignatureHeader, io::RequestSignature(config_.apiSecret, method, target, now, body)}};
  ServiceReply reply;
  try {
    httplib::Client client(schemeHostPort_);
    client.set_connection_timeout(timeoutSeconds_);
    client.set_read_timeout(timeoutSeconds_);
    client.set_write_timeout(timeoutSeconds_);
    // The target goes out exactly as it was signed.
    client.set_url_encode(false);
    // Methods other than GET and DELETE go out as POST. GET sends no body although the signature
    // covers `body`, so it has to be empty there.
    httplib::Result result = method == "GET" ? client.Get(target.c_str(), headers)
                             : method == "DELETE"
                                 ? client.Delete(target.c_str(), headers, body, contentType.c_str())
                                 : client.Post(target.c_str(), headers, body, contentType.c_str());
    if (!result) {
      reply.error = result.error() == httplib::Error::Read || result.error() == httplib::Error::Write
                        ? "did not answer within " + std::to_string(timeoutSeconds_) + " s"
                        : "cannot be reached (" + httplib::to_string(result.error()) + ")";
      return reply;
    }
    reply.status = result->status;
    reply.body = std::move(result->body);
    if (reply.status >= 400) {
      // With exceptions off, text that is not JSON parses to a discarded value, which is no
      // object, so an HTML error page ends as "no reason given".
      const nlohmann::json error = nlohmann::json::parse(reply.body, nullptr, false);
      reply.error = error.is_object() && error.contains("error") && error["error"].is_string()
                        ? error["error"].get<std::string>()
                        : "no reason given";
    }
  } catch (const std::exception& e) {
    // The status may already be filled in when something throws; zero makes Describe use its
    // wording for a missing answer.
    reply.status = 0;
    reply.error = std::string("the request failed (") + e.what() + ")";
  }
  return reply;
}

std::string ServiceClient::Describe(const ServiceReply& reply) const {
  if (reply.status == 0) return "the service at " + schemeHostPort_ + " " + reply.error;
  return "the service at " + schemeHostPort_ + " answered " + std::to_string(reply.status) + ": " +
         reply.error;
}

}  // namespace ar
