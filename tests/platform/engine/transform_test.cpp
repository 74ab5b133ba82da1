// Transforms: world and local values through a hierarchy, re-parenting, child order and lookups.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "tests/support/vector_near.h"

namespace {

class TransformTest : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so each starts with its own engine and names
  // such as "parent" can be used again.
  engine::Engine engine_;
};

TEST_F(TransformTest, WorldValuesComposeThroughTheHierarchy) {
  auto& parent = engine_.CreateObject("parent");
  parent.GetTransform().SetPosition({10, 0, 0});
  parent.GetTransform().SetEulerAngles({0, 90, 0});
  parent.GetTransform().SetLocalScale({2, 2, 2});
  auto& child = engine_.CreateObject("child", &parent.GetTransform());
  child.GetTransform().SetLocalPosition({0, 0, 1});

  // +90 about Y turns local +Z into world +X; the parent's scale doubles the offset.
  armod::testing::ExpectVectorNear(child.GetTransform().Position(), engine::Vector3(12, 0, 0));
  armod::testing::ExpectVectorNear(child.GetTransform().Forward(), engine::Vector3(1, 0, 0));
  armod::testing::ExpectVectorNear(child.GetTransform().LossyScale(), engine::Vector3(2, 2, 2));
  armod::testing::ExpectVectorNear(parent.GetTransform().TransformPoint({0, 0, 1}),
                                   engine::Vector3(12, 0, 0));
  // The way back undoes the steps in reverse: {12, 0, 0} less the position is {2, 0, 0}, turned
  // back {0, 0, 2}, halved {0, 0, 1}.
  armod::testing::ExpectVectorNear(parent.GetTransform().InverseTransformPoint({12, 0, 0}),
                                   engine::Vector3(0, 0, 1));

  // A world position is turned into a local one through the parent: the offset is {0, 4, 0}, a
  // turn about Y leaves it alone, and the scale of 2 halves it to {0, 2, 0}.
  child.GetTransform().SetPosition({10, 4, 0});
  armod::testing::ExpectVectorNear(child.GetTransform().LocalPosition(), engine::Vector3(0, 2, 0));
  // The parent already has this world rotation, so nothing is left over for the local one.
  child.GetTransform().SetEulerAngles({0, 90, 0});
  armod::testing::ExpectVectorNear(child.GetTransform().LocalEulerAngles(), engine::Vector3(0, 0, 0));
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocalValuesAsAsked) {
  auto& parent = engine_.CreateObject("parent");
  parent.GetTransform().SetPosition({0, 5, 0});
  for (const bool keepWorld : {true, false}) {
    SCOPED_TRACE(keepWorld ? "world kept" : "local kept");
    auto& object = engine_.CreateObject("object");
    object.GetTransform().SetPosition({1, 1, 1});
    object.GetTransform().SetParent(&parent.GetTransform(), keepWorld);
    EXPECT_EQ(object.GetTransform().Parent(), &parent.GetTransform());
    // With the world kept, the object stays at {1, 1, 1}. With the local values kept, {1, 1, 1} is
    // read anew from the parent at {0, 5, 0} and becomes {1, 6, 1}.
    armod::testing::ExpectVectorNear(object.GetTransform().Position(),
                                     keepWorld ? engine::Vector3(1, 1, 1) : engine::Vector3(1, 6, 1));
    // A null parent makes the object a root again, and it must then still belong to the active
    // scene.
    object.GetTransform().SetParent(nullptr, true);
    EXPECT_EQ(object.GetTransform().Parent(), nullptr);
    EXPECT_EQ(object.GetScene(), &engine_.ActiveScene());
  }
}

// World values are kept between changes; every way of changing a transform or one above it shows at once.
TEST_F(TransformTest, KeptWorldValuesFollowEveryChangeAbove) {
  auto& root = engine_.CreateObject("root");
  auto& middle = engine_.CreateObject("middle", &root.GetTransform());
  auto& leaf = engine_.CreateObject("leaf", &middle.GetTransform());
  auto& other = engine_.CreateObject("other");
  other.GetTransform().SetPosition({0, 100, 0});
  leaf.GetTransform().SetLocalPosition({0, 0, 1});
  // Reads the position in two ways that must agree. Reading after each step also matters by
  // itself: it gives the engine a chance to keep the value, so that one not renewed by the next
  // change would show.
  const auto leafAt = [&](engine::Vector3 expected, const char* after) {
    SCOPED_TRACE(after);
    armod::testing::ExpectVectorNear(leaf.GetTransform().Position(), expected);
    armod::testing::ExpectVectorNear(leaf.GetTransform().TransformPoint({0, 0, 0}), expected);
  };
  leafAt({0, 0, 1}, "start");
  root.GetTransform().SetLocalPosition({5, 0, 0});
  leafAt({5, 0, 1}, "the root moved");
  // The scale sits between root and leaf, so it stretches only the leaf's offset: z goes from 1 to
  // 3 while the root's x of 5 stays.
  middle.GetTransform().SetLocalScale({1, 1, 3});
  leafAt({5, 0, 3}, "the middle scaled");
  // The quarter turn takes the offset {0, 0, 3} to {3, 0, 0}; with the root at x = 5 the leaf is
  // at 8.
  root.GetTransform().SetLocalEulerAngles({0, 90, 0});
  leafAt({8, 0, 0}, "the root turned");
  armod::testing::ExpectVectorNear(leaf.GetTransform().Forward(), engine::Vector3(1, 0, 0));
  // Local values are kept, so the old root's move and turn drop out and only the new parent's {0,
  // 100, 0} is added to {0, 0, 3}.
  middle.GetTransform().SetParent(&other.GetTransform(), false);
  leafAt({0, 100, 3}, "the middle moved to another parent");
  other.GetTransform().Translate({1, 0, 0});
  leafAt({1, 100, 3}, "the new parent moved");
  middle.GetTransform().SetParent(nullptr, false);
  leafAt({0, 0, 3}, "the middle became a root");
  // The copy is made while the middle is a root and goes under the moved and turned root with its
  // local values. Its leaf must come out at 5 + 3 = 8, not at the {0, 0, 3} of the source.
  auto& copy = engine_.Instantiate(middle, &root.GetTransform(), false);
  armod::testing::ExpectVectorNear(copy.GetTransform().GetChild(0).Position(), engine::Vector3(8, 0, 0));
}

// A parent link that closes a ring would leave the hierarchy without a root. An object counts as
// its own descendant here, and a refused call leaves the existing link as it was.
TEST_F(TransformTest, AnObjectCannotBecomeItsOwnDescendant) {
  auto& a = engine_.CreateObject("a");
  auto& b = engine_.CreateObject("b", &a.GetTransform());
  EXPECT_THAT([&] { a.GetTransform().SetParent(&b.GetTransform()); },
              ::testing::ThrowsMessage<std::logic_error>(
                  ::testing::HasSubstr("SetParent: 'b' is 'a' or one of its descendants")));
  EXPECT_THAT([&] { a.GetTransform().SetParent(&a.GetTransform()); },
              ::testing::ThrowsMessage<std::logic_error>(
                  ::testing::HasSubstr("SetParent: 'a' is 'a' or one of its descendants")));
  EXPECT_EQ(b.GetTransform().Parent(), &a.GetTransform());
}

TEST_F(TransformTest, ChildrenKeepTheirOrder) {
  auto& root = engine_.CreateObject("root");
  for (const char* name : {"a", "b", "c"}) engine_.CreateObject(name, &root.GetTransform());
  // Joins the child names in index order, so one string shows the whole order at once.
  auto names = [&] {
    std::string joined;
    for (int i = 0; i < root.GetTransform().ChildCount(); ++i)
      joined += root.GetTransform().GetChild(i).Owner().Name();
    return joined;
  };
  EXPECT_EQ(names(), "abc");
  root.GetTransform().GetChild(0).SetAsLastSibling();
  EXPECT_EQ(names(), "bca");
  // After the step before, "a" stands at index 2; moving it to 0 pushes "b" and "c" up by one and
  // restores the first order.
  root.GetTransform().GetChild(2).SetSiblingIndex(0);
  EXPECT_EQ(names(), "abc");
  EXPECT_EQ(root.GetTransform().GetChild(1).SiblingIndex(), 1);
  // Valid indices run from 0 to 2, so the child count itself is the first one refused. A negative
  // index is refused the same way and must show up in the message as -1.
  EXPECT_THAT([&] { root.GetTransform().GetChild(3); },
              ::testing::ThrowsMessage<std::out_of_range>(
                  ::testing::HasSubstr("GetChild: index 3 is out of range for 'root' with 3 children")));
  EXPECT_THAT([&] { root.GetTransform().GetChild(-1); },
              ::testing::ThrowsMessage<std::out_of_range>(
                  ::testing::HasSubstr("GetChild: index -1 is out of range for 'root' with 3 children")));
}

TEST_F(TransformTest, LookAtTurnsForwardToTheTarget) {
  auto& object = engine_.CreateObject("o");
  object.GetTransform().SetPosition({1, 0, 1});
  // The argument is a point in the world, not a direction: {1, 0, 5} less the position {1, 0, 1}
  // points along +Z.
  object.GetTransform().LookAt({1, 0, 5});
  armod::testing::ExpectVectorNear(object.GetTransform().Forward(), engine::Vector3(0, 0, 1));
  // {-3, 0, 1} less {1, 0, 1} is {-4, 0, 0}, so forward becomes -X. The turn is about Y, which
  // leaves up unchanged.
  object.GetTransform().LookAt({-3, 0, 1});
  armod::testing::ExpectVectorNear(object.GetTransform().Forward(), engine::Vector3(-1, 0, 0));
  armod::testing::ExpectVectorNear(object.GetTransform().Up(), engine::Vector3(0, 1, 0));
}

}  // namespace
