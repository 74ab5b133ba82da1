// The cloud recognizer on the simulated cloud service: answers arrive on a later frame with the picture in
// view, injected statuses, or an error when the recognizer cannot ask.

#include "platform/ar/cloud_recognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/camera.h"
#include "tests/support/engine_fixture.h"

namespace {

// An answer with the frame on which its callback ran, so that a test can measure the delay from
// sentAt_.
struct Answer {
  std::int64_t frame;
  ar::CloudRecognizationResult result;
};

class CloudRecognizerTest : public armod::testing::EngineTest {
 protected:
  // The cloud simulator is built on the device simulator, so sim_ must stay declared before
  // cloud_: members are initialised in the order of declaration.
  CloudRecognizerTest()
      : sim_(ar::sim::DeviceSimulator::Install(Engine())),
        cloud_(ar::sim::CloudServiceSimulator::Install(Engine(), sim_)) {
    auto& cameraObject = Engine().CreateObject("Camera");
    cameraObject.SetTag("MainCamera");
    auto* camera = cameraObject.AddComponent<engine::Camera>();
    session_ = Engine().CreateObject("Session").AddComponentWith<ar::ArSession>(
        [&](ar::ArSession& s) { s.camera = camera; });
    recognizer_ =
        Engine().CreateObject("Cloud").AddComponentWith<ar::CloudRecognizer>([](ar::CloudRecognizer& r) {
          // The log test at the end searches for these texts, so a value changed here must be
          // changed there too, or that search proves nothing.
          r.config.serverAddress = "https://cloud.example.test";
          r.config.appId = "app-id-1234";
          r.config.apiKey = "key-5678";
          r.config.apiSecret = "very-secret-9012";
        });
    // At 8 by 4 the picture has the aspect ratio 2 that the first test expects.
    catId_ = cloud_.AddPicture("cat", ar::Image(8, 4), 0.1f);
    cloud_.SetLatencyFrames(3);
  }

  // Sends the session's next frame, disposing it at once as callers do.
  void ResolveNextFrame() {
    auto connection =
        session_->FrameChange.Connect([this](std::shared_ptr<ar::OutputFrame> output, engine::Matrix4) {
          auto input = output->InputFrame();
          recognizer_->Resolve(input, [this](ar::CloudRecognizationResult result) {
            answers_.push_back({Engine().Time().frameCount, std::move(result)});
          });
          // The input is disposed while the answer is still outstanding, so Resolve has to take
          // what it needs from the frame before it returns.
          input->Dispose();
          sentAt_ = Engine().Time().frameCount;
        });
    StepFrames(1);
    // Without the disconnect, each later frame would send another request, and the tests that
    // count answers and requests would fail.
    connection.Disconnect();
  }

  ar::sim::DeviceSimulator& sim_;
  ar::sim::CloudServiceSimulator& cloud_;
  ar::ArSession* session_;
  ar::CloudRecognizer* recognizer_;
  std::string catId_;
  std::vector<Answer> answers_;
  std::int64_t sentAt_ = -1;
};

TEST_F(CloudRecognizerTest, FoundPictureArrivesAfterTheLatencyWithACopyOfTheTarget) {
  StepFrames(1);
  sim_.Show("cat");
  ResolveNextFrame();
  sim_.Hide("cat");  // what counts is what the camera saw when the request went out
  // With a latency of 3, a request sent on frame N is answered on N + 3. Two frames on there must
  // be nothing, and the third brings the answer.
  StepFrames(2);
  EXPECT_TRUE(answers_.empty()) << "no answer inside the latency";
  StepFrames(1);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].frame, sentAt_ + 3);
  const auto& result = answers_[0].result;
  EXPECT_EQ(result.status, ar::CloudStatus::FoundTarget);
  EXPECT_FALSE(result.errorMessage.has_value());
  ASSERT_TRUE(result.target);
  EXPECT_EQ(result.target->UniqueId(), catId_);
  EXPECT_EQ(result.target->Name(), "cat");
  EXPECT_FLOAT_EQ(result.target->AspectRatio(), 2.0f);
  // Disposing the received target must leave the library's entry usable, which holds only if the
  // answer carries a copy.
  result.target->Dispose();
  EXPECT_FALSE(cloud_.Library()[0]->Disposed()) << "the receiver's target is its own";
}

TEST_F(CloudRecognizerTest, AnswersWithoutTarget) {
  StepFrames(1);
  struct Case {
    const char* what;
    std::optional<ar::CloudStatus> injected;
    std::optional<std::string> message;
    ar::CloudStatus expected;
  } cases[] = {
      {"nothing in view", std::nullopt, std::nullopt, ar::CloudStatus::TargetNotFound},
      {"access limit", ar::CloudStatus::ReachedAccessLimit, "limit reached",
       ar::CloudStatus::ReachedAccessLimit},
      {"too often", ar::CloudStatus::RequestIntervalTooLow, std::nullopt,
       ar::CloudStatus::RequestIntervalTooLow},
      {"server error", ar::CloudStatus::UnknownError, "HTTP 500", ar::CloudStatus::UnknownError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.clear();
    if (c.injected) cloud_.InjectStatus(*c.injected, c.message);
    sim_.Show("cat");
    // The case without an injected status hides the picture before the request goes out, so
    // nothing is in view. In the other cases the picture stays in view, which shows that an
    // injected status wins over a match.
    if (!c.injected) sim_.Hide("cat");
    ResolveNextFrame();
    StepFrames(3);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].result.status, c.expected);
    // Both sides are optional, so a case without a message also demands that the result has none.
    EXPECT_EQ(answers_[0].result.errorMessage, c.message);
    EXPECT_FALSE(answers_[0].result.target);
    sim_.Hide("cat");
  }
}

TEST_F(CloudRecognizerTest, RecognizerThatCannotAskAnswersUnknownErrorOnALaterFrame) {
  StepFrames(1);
  recognizer_->config.serverAddress.clear();
  ResolveNextFrame();
  // The failure is known at once, yet the callback must not run inside Resolve: it comes one frame
  // later, without the service's latency of 3.
  EXPECT_TRUE(answers_.empty());
  StepFrames(1);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].result.status, ar::CloudStatus::UnknownError);
  EXPECT_EQ(answers_[0].result.errorMessage, "the cloud recognizer has no service address");
  // The service was not contacted; the recognizer made this answer itself.
  EXPECT_EQ(cloud_.RequestCount(), 0);
}

TEST_F(CloudRecognizerTest, ARecognizerWithoutAnAddressOfItsOwnAsksWithThePackageSettings) {
  StepFrames(1);
  // Clears all the fields of the recognizer's own configuration, so the address can come only from
  // the package settings set on the next line.
  recognizer_->config = {};
  ar::MappingSystem::Of(Engine()).SetCloudServiceConfig({"sim://cloud", "app", "key", "secret"});
  sim_.Show("cat");
  ResolveNextFrame();
  StepFrames(3);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].result.status, ar::CloudStatus::FoundTarget);
  EXPECT_EQ(cloud_.RequestCount(), 1);
}

TEST_F(CloudRecognizerTest, NoAnswerReachesADestroyedRecognizersCaller) {
  StepFrames(1);
  ResolveNextFrame();
  Engine().Destroy(recognizer_->Owner());
  // Four frames go past the latency of 3, so an answer that was still on its way would have
  // arrived. The request must also be dropped from the service's queue.
  StepFrames(4);
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(cloud_.PendingRequests(), 0u);
}

TEST_F(CloudRecognizerTest, CredentialsNeverReachTheLog) {
  StepFrames(1);
  cloud_.InjectStatus(ar::CloudStatus::UnknownError, "boom");
  ResolveNextFrame();
  // The second request fails for want of an address, so the log is searched after both kinds of
  // failure: a status from the service and a refusal by the recognizer.
  recognizer_->config.serverAddress.clear();
  ResolveNextFrame();
  StepFrames(4);
  for (const auto& line : Logged()) {
    for (const char* secret : {"app-id-1234", "key-5678", "very-secret-9012", "cloud.example.test"}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
      // The stack trace is stored apart from the text and could carry the same values, so it is
      // searched as well.
      EXPECT_EQ(line.stackTrace.find(secret), std::string::npos);
    }
  }
}

}  // namespace
