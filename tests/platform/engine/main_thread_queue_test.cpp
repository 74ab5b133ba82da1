// The main-thread queue's flush points and the services' explicit order.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"

namespace {

using Trace = std::vector<std::string>;

// Services that write their device updates into the trace the test reads.
struct Traced : engine::EngineService {
  explicit Traced(engine::Engine& engine) : engine(engine) {}
  engine::Engine& engine;
  // Null until the test sets it, and the hooks write through it unchecked, so it must be set
  // before the next hook runs.
  Trace* trace = nullptr;
};

// Declares no order of its own and so takes the one it inherits, which the test expects to come
// after Device and Sensing.
struct LateService : Traced {
  using Traced::Traced;
  void OnDeviceUpdate() override { trace->push_back("late"); }
};

struct DeviceService : Traced {
  static constexpr engine::ServiceOrder kServiceOrder = engine::ServiceOrder::Device;
  using Traced::Traced;
  void OnDeviceUpdate() override { trace->push_back("device"); }
};

// Made by SensingService in the middle of a frame. It shares its order with DeviceService, so the
// second frame also shows how a tie is settled.
struct JoiningService : Traced {
  static constexpr engine::ServiceOrder kServiceOrder = engine::ServiceOrder::Device;
  using Traced::Traced;
  void OnDeviceUpdate() override { trace->push_back("joined"); }
  void OnPhysicsStep(float) override { trace->push_back("joined physics"); }
};

struct SensingService : Traced {
  static constexpr engine::ServiceOrder kServiceOrder = engine::ServiceOrder::Sensing;
  using Traced::Traced;
  // The lookup keeps this to one creation. The trace is set right away because the new service's
  // physics hook already runs in the same frame.
  void OnDeviceUpdate() override {
    trace->push_back("sensing");
    // A service made during a hook joins from the next hook on.
    if (engine.FindService<JoiningService>() == nullptr) engine.Service<JoiningService>().trace = trace;
  }
};

TEST(ServiceOrder, HooksRunInTheDeclaredOrderNotTheOrderOfFirstUse) {
  engine::Engine engine;
  Trace trace;
  // Made in the reverse of the expected order, so running by first use would give late, sensing,
  // device and fail.
  engine.Service<LateService>().trace = &trace;
  engine.Service<SensingService>().trace = &trace;
  engine.Service<DeviceService>().trace = &trace;
  engine.Step(0.1f);
  // JoiningService came into being during the device updates, so its own device update is missing
  // from this frame, while its physics step, a later hook, is there.
  EXPECT_EQ(trace, (Trace{"device", "sensing", "late", "joined physics"}));
  trace.clear();
  engine.Step(0.1f);
  EXPECT_EQ(trace, (Trace{"device", "joined", "sensing", "late", "joined physics"}))
      << "services of one order run by type name";
}

TEST(MainThreadQueue, EachActionRunsAtItsFlushPoint) {
  engine::Engine engine;
  Trace trace;
  engine.Service<DeviceService>().trace = &trace;
  engine.Service<LateService>().trace = &trace;
  engine.PostToMainThread([&] {
    trace.push_back("frame start");
    // Posted by the flush itself: the next frame.
    engine.PostToMainThread([&] { trace.push_back("next frame start"); });
    // Posted on the main thread before this frame's device update: still not in this frame.
    engine.PostToMainThread([&] { trace.push_back("answer"); }, engine::FlushPoint::DeviceUpdate);
  });
  // Joined before the step, so the action is certainly queued by then, and the trace is written by
  // one thread at a time.
  std::thread other([&] {
    engine.PostToMainThread([&] { trace.push_back("from another thread"); },
                            engine::FlushPoint::DeviceUpdate);
  });
  other.join();
  engine.Step(0.1f);
  // Both actions wait for the device-update flush, but the one queued before the step runs in this
  // frame, while "answer", posted during the frame's start, is held for the next.
  EXPECT_EQ(trace, (Trace{"frame start", "device", "late", "from another thread"}));
  trace.clear();
  engine.Step(0.1f);
  EXPECT_EQ(trace, (Trace{"next frame start", "device", "late", "answer"}))
      << "the device-update flush comes after every service's device update";
}

TEST(MainThreadQueue, AnActionThatThrowsIsLoggedAndTheOthersRun) {
  engine::Engine engine;
  std::vector<std::string> errors;
  // Keeps error lines alone, so that the count below is not disturbed by other logging.
  engine.GetLog().AddListener([&](const std::string& text, const std::string&, engine::LogLevel level) {
    if (level == engine::LogLevel::Error) errors.push_back(text);
  });
  bool second = false;
  engine.PostToMainThread([] { throw std::runtime_error("answer failed"); },
                          engine::FlushPoint::DeviceUpdate);
  engine.PostToMainThread([&] { second = true; }, engine::FlushPoint::DeviceUpdate);
  engine.Step(0.1f);
  // A second frame shows that the failed action has left the queue: if it were run again, there
  // would be two errors instead of one.
  engine.Step(0.1f);
  EXPECT_TRUE(second);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("answer failed"), std::string::npos);
}

}  // namespace
