#pragma once
// What the service's tests share: the backends to run against, a client that signs its requests as the
// module does, pictures to store and frames to recognise, and a child ar-cloud process.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/access_keys.h"
#include "cloud/storage.h"
#include "platform/io/base64.h"
#include "platform/io/request_signature.h"

namespace cloudtest {

struct Reply {
  int status = 0;  // 0 when the connection failed
  std::string body;
  std::string contentType;
  nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

inline cloud::AccessKey App(double rate = 0) {
  return {"demo-app", "app-key-1", "app-secret-1", false, rate};
}
inline cloud::AccessKey Admin() {
  return {"operator", "admin-key-1", "admin-secret-1", true, 0};
}
inline cloud::AccessKeys Keys(double appRate = 0) {
  cloud::AccessKeys keys;
  keys.Add(App(appRate));
  keys.Add(Admin());
  return keys;
}
inline std::string KeysJson() {
  return R"({"apps":[{"id":"demo-app","key":"app-key-1","secret":"app-secret-1","requestsPerSecond":1000}],)"
         R"("admins":[{"id":"operator","key":"admin-key-1","secret":"admin-secret-1"}]})";
}

// Signs every request with its key, at the time given (the service's clock by default).
class SignedClient {
 public:
  SignedClient(int port, cloud::AccessKey key) : client_("127.0.0.1", port), key_(std::move(key)) {
    client_.set_connection_timeout(10);
    client_.set_read_timeout(30);
    // The path is sent as it was signed.
    client_.set_url_encode(false);
  }
  std::optional<std::int64_t> time;

  Reply Send(const std::string& method, const std::string& path, const std::string& body = {},
             const std::string& type = "application/json") {
    const std::int64_t now = time.value_or(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    httplib::Headers headers = {
        {io::kAppHeader, key_.id},
        {io::kKeyHeader, key_.key},
        {io::kTimeHeader, std::to_string(now)},
        {io::kSignatureHeader, io::RequestSignature(key_.secret, method, path, now, body)}};
    httplib::Result result = method == "GET"      ? client_.Get(path, headers)
                             : method == "DELETE" ? client_.Delete(path, headers, body, type)
                                                  : client_.Post(path, headers, body, type);
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("Content-Type")};
  }
  Reply Get(const std::string& path) { return Send("GET", path); }
  Reply Delete(const std::string& path) { return Send("DELETE", path); }
  Reply Post(const std::string& path, const nlohmann::json& body) { return Send("POST", path, body.dump()); }

 private:
  httplib::Client client_;
  cloud::AccessKey key_;
};

inline cloud::Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return cloud::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string AsString(const cloud::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::filesystem::path Picture(const std::string& name) {
  return std::filesystem::path(ARMOD_TEST_PICTURES) / name;
}

inline nlohmann::json TargetBody(const std::string& name, const std::string& picture, double width = 0.2) {
  return {{"name", name}, {"width", width}, {"picture", io::EncodeBase64(ReadFile(Picture(picture)))}};
}

// The PostgreSQL URL of the cluster the suite started, or why there is none.
struct PostgresCluster {
  std::string url;
  std::string skipReason;
};
inline PostgresCluster SuiteCluster() {
  const char* file = std::getenv("ARMOD_TEST_POSTGRES");
  if (!file) return {"", "ARMOD_TEST_POSTGRES is not set: run through ctest, which starts a cluster"};
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  if (line.empty()) return {"", std::string("no cluster was started: ") + file + " is empty"};
  if (line.rfind("skip: ", 0) == 0) return {"", line.substr(6)};
  return {line, ""};
}

// Why a backend cannot be tested here ("" when it can).
inline std::string MissingBackend(const std::string& backend) {
  if (backend != "postgresql") return "";
  const PostgresCluster cluster = SuiteCluster();
  return cluster.url.empty() ? "no PostgreSQL: " + cluster.skipReason : "";
}

// A fresh, empty database for one test: a new SQLite file in the test's folder, or a place in
// the suite's PostgreSQL cluster (a schema of its own).
std::string FreshDatabase(const std::string& backend, const std::filesystem::path& folder);

// A temporary folder of the test's own, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child `ar-cloud serve` on a free loopback port.
class ServerProcess {
 public:
  ServerProcess(const std::string& db, const std::filesystem::path& keysFile);
  ~ServerProcess();
  int Port() const { return port_; }
  bool Running() const { return pid_ > 0; }
  void Kill();      // SIGKILL, and waits for it
  int Terminate();  // SIGTERM; the exit status
  std::string Output() const;

 private:
  int pid_ = -1;
  int port_ = 0;
  int out_ = -1;
  std::filesystem::path log_;
};

// Runs ar-cloud with arguments; its exit status and standard output.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult RunArCloud(const std::vector<std::string>& args);

}  // namespace cloudtest

namespace cloudtest {

// A camera frame (JPEG, 640x480) that shows a stored picture turned a little and smaller, on a plain
// background, or only the background.
std::string FrameShowing(const std::string& picture);
std::string FrameShowing(const cloud::Bytes& picture);
// A picture of its own for each seed (320x240 PNG, shapes of many greys), for libraries of many targets.
cloud::Bytes TexturePicture(int seed);
std::string EmptyFrame();

}  // namespace cloudtest
