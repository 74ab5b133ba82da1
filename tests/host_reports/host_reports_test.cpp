/*
 * Checks how scripts find the object that currently receives host reports. A receiver registers
 * itself with its engine when created, and a script asks for it through HostReports::Its, either
 * naming an engine or, inside a frame, naming none. The tests cover the time before a receiver
 * exists, the time after it is destroyed, and two engines side by side.
 */
#include "host_reports/host_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace armod::testing {
namespace {

// A receiver that writes down what it is told; it becomes live when created, as the bridge does.
class Recorder : public engine::Script, public HostReports {
 public:
  std::vector<std::string> heard;

  void UStart() override { heard.push_back("UStart"); }
  void OnModelLoadFinish(const std::string& name, int errorCode) override {
    heard.push_back("OnModelLoadFinish " + name + " " + std::to_string(errorCode));
  }
  void ReSucces(const std::string& name, int isLocked) override {
    heard.push_back("ReSucces " + name + " " + std::to_string(isLocked));
  }
  void ReLose() override { heard.push_back("ReLose"); }
  void OnClickModel(const std::string& name) override { heard.push_back("OnClickModel " + name); }

 protected:
  // Registers with the engine that owns this component, which is what keeps the receivers of two
  // engines apart.
  void OnCreated() override { SetLive(GetEngine(), *this); }
};

// Asks for the live receiver from inside a frame, as a script does.
class Reporter : public engine::Script {
 public:
  HostReports* seen = nullptr;

 protected:
  void OnFrame() override {
    // Names no engine, so the lookup depends on the one whose frame is running. The result is
    // overwritten each frame and turns null once the receiver is gone.
    seen = HostReports::Its();
    if (seen) seen->ReLose();
  }
};

using HostReportsTest = EngineTest;

TEST_F(HostReportsTest, AScriptReachesTheLiveReceiverUntilItsObjectGoes) {
  EXPECT_EQ(HostReports::Its(Engine()), nullptr) << "none before a receiver is created";
  auto& receiverObject = Engine().CreateObject("receiver");
  auto* recorder = receiverObject.AddComponent<Recorder>();
  auto* reporter = Engine().CreateObject("reporter").AddComponent<Reporter>();
  StepFrames();
  EXPECT_EQ(reporter->seen, recorder);
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"ReLose"});

  Engine().Destroy(receiverObject);
  // The reporter has to run a frame after the receiver is gone before seen can change.
  StepFrames(2);
  EXPECT_EQ(reporter->seen, nullptr) << "a destroyed receiver is not reached";
  EXPECT_EQ(HostReports::Its(Engine()), nullptr);
}

TEST_F(HostReportsTest, EachEngineHasItsOwnReceiver) {
  auto* mine = Engine().CreateObject("receiver").AddComponent<Recorder>();
  engine::Engine other;
  auto* theirs = other.CreateObject("receiver").AddComponent<Recorder>();
  auto* reporter = other.CreateObject("reporter").AddComponent<Reporter>();
  // Steps the second engine alone while both have a live receiver, so the lookup inside the frame
  // must choose by the running engine and not by the latest or first registration.
  other.Step(0.1f);
  EXPECT_EQ(reporter->seen, theirs);
  EXPECT_EQ(HostReports::Its(Engine()), mine);
  EXPECT_TRUE(mine->heard.empty()) << "the other engine's report stays in the other engine";
  // This engine was made by the test, not the fixture, so the test shuts it down.
  other.Shutdown();
}

}  // namespace
}  // namespace armod::testing
