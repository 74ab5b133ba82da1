/*
 * Checks physics::Raycast against boxes, spheres and a mesh placed on the Z axis. CastForward
 * shoots from the origin along +Z, so the expected distances follow from simple geometry: a unit
 * box centred at z = 5 is met at 4.5. Moves, scaling and switching on or off are followed by a
 * cast without a frame in between, as a cast has to see the present state. Destroying is the
 * exception: the tests step a frame before they expect the object gone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Ray;
using engine::Vector3;

class RaycastTest : public armod::testing::EngineTest {
 protected:
  // The collider keeps its default size, one unit per side, on which the distances in the tests
  // rest.
  engine::SceneObject& Box(const char* name, Vector3 position, int layer = 0) {
    auto& object = Engine().CreateObject(name);
    object.GetTransform().SetPosition(position);
    object.SetLayer(layer);
    object.AddComponent<physics::BoxCollider>();
    return object;
  }
  std::optional<physics::RaycastHit> CastForward(float maxDistance = physics::kUnlimited,
                                                 int mask = physics::kDefaultRaycastLayers) {
    return physics::Raycast(Engine(), Ray{Vector3(0, 0, 0), Vector3(0, 0, 1)}, maxDistance, mask);
  }
};

TEST_F(RaycastTest, FirstHitAlongTheRayGivesPointDistanceColliderAndObject) {
  // The farther box is created first, so taking colliders in order of creation instead of distance
  // would give the wrong one.
  Box("far", {0, 0, 10});
  auto& near = Box("near", {0, 0, 5});
  auto hit = CastForward();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.Get(), &near);
  EXPECT_EQ(hit->collider.Get(), near.GetComponent<physics::BoxCollider>());
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-3f);
  // The normal points out of the box, back towards the start of the ray.
  EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
}

TEST_F(RaycastTest, AFarHitOfAnUnlimitedRayKeepsAPreciseDistance) {
  Box("far", {0, 0, 2000});
  auto hit = CastForward();
  ASSERT_TRUE(hit);
  // The near face is at 2000 - 0.5. A distance worked out as a float fraction of some huge ray
  // length would miss this tolerance by far.
  EXPECT_NEAR(hit->distance, 1999.5f, 1e-2f);
}

TEST_F(RaycastTest, AGivenLengthStopsShortOfFartherColliders) {
  Box("box", {0, 0, 5});
  // The near face is at 4.5: a length of 4.0 ends before it, 4.6 just reaches it.
  EXPECT_FALSE(CastForward(4.0f));
  EXPECT_TRUE(CastForward(4.6f));
}

TEST_F(RaycastTest, LayerMasksChooseWhichLayersAreHit) {
  struct Case {
    const char* name;
    int layer;
    int mask;
    bool hit;
  };
  const Case cases[] = {
      {"default layer, default mask", 0, physics::kDefaultRaycastLayers, true},
      {"ignore-raycast layer, default mask", physics::kIgnoreRaycastLayer, physics::kDefaultRaycastLayers,
       false},
      {"ignore-raycast layer, all layers", physics::kIgnoreRaycastLayer, physics::kAllLayers, true},
      {"layer 8, mask of layer 8", 8, physics::LayerBit(8), true},
      {"layer 8, mask of layer 9", 8, physics::LayerBit(9), false},
  };
  for (const Case& c : cases) {
    auto& box = Box("box", {0, 0, 5}, c.layer);
    EXPECT_EQ(CastForward(physics::kUnlimited, c.mask).has_value(), c.hit) << c.name;
    // The box has to be gone before the next case puts another in the same place, or a cast could
    // hit the old one.
    Engine().Destroy(box);
    StepFrames();
  }
}

TEST_F(RaycastTest, ACastSeesMovesMadeEarlierInTheFrame) {
  auto& box = Box("box", {0, 0, 5});
  ASSERT_TRUE(CastForward());
  box.GetTransform().SetPosition({10, 0, 5});
  EXPECT_FALSE(CastForward());
  box.GetTransform().SetPosition({0, 0, 3});
  auto hit = CastForward();
  ASSERT_TRUE(hit);
  // Half a unit before the centre at z = 3.
  EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
  box.GetTransform().SetLocalScale({4, 4, 4});
  hit = CastForward();
  ASSERT_TRUE(hit);
  // The scale of 4 makes the half size 2, so the face moves to 3 - 2 = 1; the collider follows the
  // scale as well as the position.
  EXPECT_NEAR(hit->distance, 1.0f, 1e-3f);
}

TEST_F(RaycastTest, InactiveObjectsDisabledAndDestroyedCollidersAreNeverHit) {
  auto& box = Box("box", {0, 0, 5});
  box.SetActive(false);
  EXPECT_FALSE(CastForward());
  box.SetActive(true);
  // After each switch is turned back on, a hit is required again, so the next miss can be blamed
  // on the next switch alone.
  ASSERT_TRUE(CastForward());

  auto* collider = box.GetComponent<physics::BoxCollider>();
  collider->SetEnabled(false);
  EXPECT_FALSE(CastForward());
  collider->SetEnabled(true);
  ASSERT_TRUE(CastForward());

  auto& parent = Engine().CreateObject("parent");
  // The box itself stays active here; it must drop out because its parent is inactive. The parent
  // stands at the origin, so the box keeps its place.
  box.GetTransform().SetParent(&parent.GetTransform());
  parent.SetActive(false);
  EXPECT_FALSE(CastForward());
  parent.SetActive(true);

  Engine().Destroy(box);
  StepFrames();
  EXPECT_FALSE(CastForward());
}

TEST_F(RaycastTest, TemplatesTakeNoPartButTheirCopiesDo) {
  auto prefab = Engine().CreateTemplate("prefab");
  prefab->AddComponent<physics::SphereCollider>();
  EXPECT_FALSE(CastForward());
  Engine().Instantiate(*prefab, Vector3(0, 0, 5), engine::Quaternion(1, 0, 0, 0));
  auto hit = CastForward();
  ASSERT_TRUE(hit);
  // The copy's sphere has the default radius of 0.5, centred at z = 5.
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
}

TEST_F(RaycastTest, SpheresAndMeshesAreHitOnTheirSurface) {
  auto& ball = Engine().CreateObject("ball");
  ball.GetTransform().SetPosition({0, 0, 5});
  ball.AddComponentWith<physics::SphereCollider>([](physics::SphereCollider& s) { s.radius = 2; });
  auto hit = CastForward();
  ASSERT_TRUE(hit);
  // Centre at 5 less the radius of 2.
  EXPECT_NEAR(hit->distance, 3.0f, 1e-3f);
  Engine().Destroy(ball);
  StepFrames();

  auto quad = std::make_shared<physics::CollisionMesh>();
  quad->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  // Two triangles share the diagonal from corner 0 to corner 2, and the ray through the middle
  // meets the quad right on it, so a hit must not slip between them.
  quad->indices = {0, 1, 2, 0, 2, 3};
  auto& wall = Engine().CreateObject("wall");
  wall.GetTransform().SetPosition({0, 0, 7});
  wall.AddComponentWith<physics::MeshCollider>([&](physics::MeshCollider& m) { m.mesh = quad; });
  hit = CastForward();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.Get(), &wall);
  EXPECT_NEAR(hit->distance, 7.0f, 1e-3f);
}

TEST_F(RaycastTest, AZeroLengthOrDirectionlessRayHitsNothing) {
  // This box reaches from z = -0.1 to 0.9, so the ray starts inside it, and a length of zero still
  // has to give no hit.
  Box("box", {0, 0, 0.4f});
  EXPECT_FALSE(CastForward(0.0f));
  // A zero vector cannot be normalised; the cast has to answer with no hit instead of working with
  // undefined numbers.
  EXPECT_FALSE(physics::Raycast(Engine(), Ray{Vector3(0, 0, -5), Vector3(0, 0, 0)}));
}

}  // namespace
