// A static that belongs to one engine: owned from its first use, reset when its engine goes, and empty
// (with one warning) for any other engine in the process.

#include "platform/engine/engine_static.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Runs `onFrame` in its every-frame callback, i.e. while its engine's frame is running.
class FrameProbe : public engine::Script {
 public:
  // May stay empty: the callback below tests it first, because calling an empty std::function
  // throws std::bad_function_call.
  std::function<void()> onFrame;

 protected:
  void OnFrame() override {
    if (onFrame) onFrame();
  }
};

std::vector<std::string> Warnings(engine::Engine& engine) {
  std::vector<std::string> texts;
  for (const auto& entry : engine.GetLog().Recent())
    if (entry.level == engine::LogLevel::Warning) texts.push_back(entry.text);
  return texts;
}

// The value seen inside a frame of `engine`.
int SeenInFrame(engine::Engine& engine, engine::EngineStatic<int>& value) {
  // Starts at -1, a value no test stores, so a probe that never ran cannot pass for an empty
  // static, which reads 0.
  int seen = -1;
  auto& probe = *engine.CreateObject("probe").AddComponent<FrameProbe>();
  // Get() is called without an engine here, so the answer depends on whose frame is running; that
  // is the lookup these tests are after.
  probe.onFrame = [&] { seen = value.Get(); };
  engine.Step(0.1f);
  engine.Step(0.1f);
  // The handler holds a reference to the local `seen`, so the probe has to be gone before this
  // function returns. Destroy alone does not remove it; the Step after it does.
  engine.Destroy(probe.Owner());
  engine.Step(0.1f);
  return seen;
}

TEST(EngineStaticTest, BelongsToTheFirstEngineUntilItGoes) {
  engine::EngineStatic<int> value("Counter.Instance");
  {
    engine::Engine first;
    EXPECT_EQ(value.Get(), 0) << "unset, it reads empty";
    EXPECT_TRUE(value.Set(first, 7));
    EXPECT_EQ(value.OwnerEngine(), &first);
    EXPECT_EQ(value.Get(), 7) << "between frames it answers for its owner";
    EXPECT_EQ(SeenInFrame(first, value), 7);
    EXPECT_TRUE(value.Set(first, 8)) << "its owner may set it again";
    // Shutdown and destruction are told apart here: after Shutdown the static still reads 8, and
    // only the end of the enclosing block, where `first` is destroyed, resets it.
    first.Shutdown();
    EXPECT_EQ(value.Get(first), 8) << "the value lives until the engine itself goes";
  }
  EXPECT_EQ(value.OwnerEngine(), nullptr);
  EXPECT_EQ(value.Get(), 0) << "reset once its engine went";
  engine::Engine next;
  EXPECT_TRUE(value.Set(next, 3)) << "a later engine owns it afresh";
  EXPECT_EQ(SeenInFrame(next, value), 3);
}

TEST(EngineStaticTest, AnotherEngineSeesNoneAndIsWarnedOnce) {
  engine::EngineStatic<int> value("Counter.Instance");
  engine::Engine owner;
  ASSERT_TRUE(value.Set(owner, 7));
  {
    engine::Engine other;
    EXPECT_EQ(SeenInFrame(other, value), 0) << "inside another engine's frame the owner's value is hidden";
    EXPECT_EQ(value.Get(other), 0);
    EXPECT_FALSE(value.Set(other, 9)) << "another engine cannot take it over";
    // By now `other` has met the foreign owner in its frames, through Get(other) and through the
    // refused Set, so the count of one below covers reads and writes alike.
    EXPECT_THAT(Warnings(other),
                Contains(HasSubstr("Counter.Instance belongs to another engine in this process")));
    EXPECT_EQ(Warnings(other).size(), 1u) << "one warning per engine, not one per use";
    EXPECT_TRUE(Warnings(owner).empty());
  }
  EXPECT_EQ(value.OwnerEngine(), &owner) << "the other engine going leaves the owner's value alone";
  EXPECT_EQ(SeenInFrame(owner, value), 7);
}

TEST(EngineStaticTest, OfEachEngineKindEveryEngineKeepsItsOwnValue) {
  engine::EngineStatic<int> value("Counter.Instance", engine::EngineStaticKind::EachEngine);
  auto first = std::make_unique<engine::Engine>();
  engine::Engine second;
  EXPECT_TRUE(value.Set(*first, 1));
  EXPECT_EQ(value.Get(second), 0) << "unset in this engine, it reads empty";
  EXPECT_TRUE(value.Set(second, 2));
  EXPECT_EQ(SeenInFrame(*first, value), 1);
  EXPECT_EQ(SeenInFrame(second, value), 2);
  // Outside a frame there is no running engine to choose by, so the value of the engine that set
  // it first is returned: 1, not 2.
  EXPECT_EQ(value.Get(), 1) << "between frames it answers for the first engine";
  EXPECT_TRUE(Warnings(*first).empty());
  EXPECT_TRUE(Warnings(second).empty());
  // The first engine going first leaves the second its value.
  first.reset();
  // Ownership passes to the engine that still has a value, so Get() between frames changes from 1
  // to 2 instead of reading empty.
  EXPECT_EQ(value.OwnerEngine(), &second);
  EXPECT_EQ(value.Get(), 2);
  EXPECT_EQ(SeenInFrame(second, value), 2);
}

TEST(EngineStaticTest, SettingAgainAddsNoShutdownWork) {
  for (const auto kind : {engine::EngineStaticKind::OneEngine, engine::EngineStaticKind::EachEngine}) {
    engine::EngineStatic<int> value("Counter.Instance", kind);
    engine::Engine owner;
    // Compared with a count taken beforehand, since an engine may have shutdown actions of its
    // own. The hundred Set calls may add just one, or a static set every frame would grow the list
    // without end.
    const std::size_t before = owner.ShutdownActionCount();
    for (int i = 0; i < 100; ++i) value.Set(owner, i);
    EXPECT_EQ(owner.ShutdownActionCount(), before + 1);
  }
}

}  // namespace
