// The module's client of a cloud recognition server, against a small server of the test's own that answers
// with a canned body.

#include "platform/ar/http_cloud_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ar/image_convert.h"
#include "platform/assets/image_codec.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/json_number_cases.h"

namespace {

class HttpCloudServiceTest : public armod::testing::EngineTest {
 protected:
  HttpCloudServiceTest() {
    const std::vector<std::uint8_t> png = assets::EncodePng(ar::ToEngineImage(ar::Image(4, 4)));
    server_.Post("/v1/recognize", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      response.set_content(answer_, "application/json");
    });
    server_.Get(R"(/v1/targets/[^/]+/picture)", [png](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    // Bound and listening from here on, so a request waits in the backlog until the loop takes it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HttpCloudServiceTest() override {
    server_.stop();
    serving_.join();
  }

  // What the client makes of a recognition answered with a target of this width.
  ar::CloudRecognizationResult ResolveWithWidth(const std::string& width) {
    {
      const std::lock_guard lock(mutex_);
      answer_ = R"({"status":"FoundTarget","target":{"id":"0123abcd","name":"card","width":)" + width + "}}";
    }
    ar::CloudRequest request;
    request.picture = ar::Image(8, 8);
    request.config.serverAddress = "http://127.0.0.1:" + std::to_string(port_);
    std::optional<ar::CloudRecognizationResult> result;
    ar::HttpCloudService::Install(Engine(), 10)
        .Resolve(std::move(request), [&result](ar::CloudRecognizationResult r) { result = std::move(r); });
    StepUntil([&] { return result.has_value(); }, "the answer");
    return result.value_or(ar::CloudRecognizationResult{});
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;  // the server's thread reads the answer
  std::string answer_;
  int port_ = 0;
  std::thread serving_;
};

TEST_F(HttpCloudServiceTest, ATargetsWidthIsRoundedOnceFromItsTextAndAWidthThatIsNoSizeIsRefused) {
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    const ar::CloudRecognizationResult result = ResolveWithWidth(c.text);
    ASSERT_EQ(result.status, ar::CloudStatus::FoundTarget) << result.errorMessage.value_or("");
    ASSERT_TRUE(result.target);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(result.target->Scale()), c.bits);
  }
  for (const char* width : {"0", "-0.5", "1e39", "\"0.1\""}) {
    SCOPED_TRACE(width);
    const ar::CloudRecognizationResult result = ResolveWithWidth(width);
    EXPECT_EQ(result.status, ar::CloudStatus::UnknownError);
    EXPECT_FALSE(result.target);
  }
}

}  // namespace
