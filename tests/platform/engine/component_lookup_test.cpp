// Looking components up by type on a scene object: the kept answer follows every change of its components.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ElementsAre;

class Shape : public engine::Component {};
class Round : public Shape {};
class Square : public Shape {};

// Asks its object for the shape still there while it goes.
class Witness : public engine::Script {
 public:
  Shape** seen = nullptr;
  ~Witness() override {
    if (seen != nullptr) *seen = Owner().GetComponent<Shape>();
  }
};

class ComponentLookupTest : public armod::testing::EngineTest {};

TEST_F(ComponentLookupTest, TheKeptAnswerFollowsTheComponents) {
  engine::SceneObject& object = Engine().CreateObject("o");
  EXPECT_EQ(object.GetComponent<Shape>(), nullptr);
  auto* round = object.AddComponent<Round>();
  EXPECT_EQ(object.GetComponent<Shape>(), round) << "an added component is found after a miss";
  EXPECT_EQ(object.GetComponent<Square>(), nullptr);
  auto* square = object.AddComponent<Square>();
  EXPECT_THAT(object.GetComponents<Shape>(), ElementsAre(round, square));
  EXPECT_EQ(object.GetComponent<Square>(), square);

  Engine().Destroy(*round);
  Engine().Step(kFrameSeconds);
  EXPECT_EQ(object.GetComponent<Shape>(), square) << "a destroyed component is not found";
  EXPECT_EQ(object.GetComponent<Round>(), nullptr);

  engine::SceneObject& copy = Engine().Instantiate(object);
  EXPECT_EQ(copy.GetComponent<Shape>(), copy.Components().back().get()) << "a copy finds its own";
}

TEST_F(ComponentLookupTest, AComponentGoingAfterAnotherNoLongerFindsIt) {
  Shape* seen = nullptr;
  {
    engine::SceneObject& object = Engine().CreateObject("o");
    object.AddComponent<Witness>()->seen = &seen;
    object.AddComponent<Round>();
    ASSERT_NE(object.GetComponent<Shape>(), nullptr);
    Engine().Destroy(object);
    Engine().Step(kFrameSeconds);
  }
  // Components leave in reverse order: the shape went first, so the witness finds none.
  EXPECT_EQ(seen, nullptr);
}

}  // namespace
