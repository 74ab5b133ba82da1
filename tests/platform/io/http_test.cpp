/*
 * Checks web fetches made by the engine's request service against real sockets on the loopback, so
 * no outside network is needed. A small server thread reads one request at a time, answers with a
 * fixed status and body and closes the connection, while the test steps engine frames or blocks
 * until its request is done. A second case asks a port where nobody listens.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/io/requests.h"
#include "tests/support/engine_fixture.h"

namespace {

// A web server on the loopback that answers `requests` connections: "/hello" with 200, anything else 404.
class TinyServer {
 public:
  explicit TinyServer(int requests) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one at bind and getsockname reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 4);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started after listen and after port_ is set, so Answer never sees a half-built server.
    thread_ = std::thread([this, requests] {
      for (int i = 0; i < requests; ++i) Answer();
    });
  }
  // Shutting the socket down wakes an `accept` still waiting for a request the test never made.
  ~TinyServer() {
    ::shutdown(socket_, SHUT_RDWR);
    // After the shutdown, leftover turns of the loop return at once. The descriptor is closed
    // after the join because Answer still reads socket_ until then.
    thread_.join();
    ::close(socket_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Answer() {
    const int client = ::accept(socket_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[1024];
    // TCP may deliver the header in pieces, so reading goes on until the blank line that ends it.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // Searching backwards from position 0 makes this a prefix test. The space after the path keeps
    // "/hello2" from matching.
    const bool hello = request.rfind("GET /hello ", 0) == 0;
    const std::string body = hello ? "hi there" : "not here";
    const std::string response = std::string(hello ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
    ::send(client, response.data(), response.size(), 0);
    ::close(client);
  }

  int socket_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class HttpRequestTest : public armod::testing::EngineTest {};

TEST_F(HttpRequestTest, AWebLocationIsFetchedThroughLibcurlAndAnErrorStatusIsAnHttpError) {
  // One connection for each of the two fetches below.
  TinyServer server(2);
  auto& requests = Engine().Service<io::Requests>();
  auto found = requests.Get(server.Url("/hello"));
  ASSERT_TRUE(StepUntil([&] { return found->IsDone(); }, "the web fetch"));
  EXPECT_EQ(found->Error(), io::RequestError::None) << found->ErrorText();
  EXPECT_EQ(found->ResponseCode(), 200);
  EXPECT_EQ(found->Text(), "hi there");

  auto missing = requests.GetBlocking(server.Url("/absent"));
  EXPECT_EQ(missing->Error(), io::RequestError::Http);
  EXPECT_THAT(missing->ErrorText(), ::testing::HasSubstr("404"));
}

TEST_F(HttpRequestTest, ARefusedConnectionIsAConnectionError) {
  // A port just freed by a server that answered nothing is closed.
  int port = 0;
  {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::close(s);
  }
  auto request =
      Engine().Service<io::Requests>().GetBlocking("http://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_EQ(request->Error(), io::RequestError::Connection);
  EXPECT_FALSE(request->ErrorText().empty());
}

}  // namespace
