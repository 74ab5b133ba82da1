/*
 * Simulates rigid bodies through the engine's frame loop and compares their motion with
 * hand-calculated physics. A ball is made from a transform, a sphere collider and a body, then
 * whole seconds are stepped and its position and velocity read back. The cases cover gravity,
 * forces, resting contact, disabling, teleporting and ray casts. The second fixture fires small,
 * fast spheres at a floor without thickness, with and without continuous collision.
 */
#include "platform/physics/rigidbody.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Vector3;

class RigidbodyTest : public armod::testing::EngineTest {
 protected:
  // The engine owns the object; the returned reference is valid until the object is destroyed.
  physics::Rigidbody& Ball(Vector3 position) {
    auto& object = Engine().CreateObject("ball");
    object.GetTransform().SetPosition(position);
    object.AddComponentWith<physics::SphereCollider>([](physics::SphereCollider& s) { s.radius = 0.5f; });
    return *object.AddComponent<physics::Rigidbody>();
  }
  // Steps whole physics steps: 64 frames of 1/64 s are one second of 50 steps.
  void StepSeconds(int seconds) { StepFrames(64 * seconds); }
};

TEST_F(RigidbodyTest, AFallingBodyAcceleratesWithGravity) {
  auto& ball = Ball({0, 100, 0});
  StepSeconds(1);
  EXPECT_NEAR(ball.velocity.y, -9.81f, 0.05f);
  // Free fall for one second is 4.905 m, so about 95.1 is expected. Moving in steps of 0.02 s can
  // shift this by half a step at the final speed, about 0.1 m, which the tolerance covers.
  EXPECT_NEAR(ball.GetTransform().Position().y, 100 - 0.5f * 9.81f, 0.2f);
}

TEST_F(RigidbodyTest, WithoutGravityABodyKeepsItsVelocity) {
  auto& ball = Ball({0, 0, 0});
  ball.useGravity = false;
  ball.velocity = {1, 0, 0};
  StepSeconds(1);
  EXPECT_NEAR(ball.GetTransform().Position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, AForceActsOverTheNextPhysicsStepOnly) {
  auto& ball = Ball({0, 0, 0});
  ball.useGravity = false;
  ball.mass = 2;
  ball.AddForce({10, 0, 0});
  StepSeconds(1);
  // 10 N on 2 kg for one step of 0.02 s.
  EXPECT_NEAR(ball.velocity.x, 0.1f, 1e-3f);
  // The force was used up by the first step, which is why 49 more steps added no speed.
  EXPECT_EQ(ball.PendingForce(), Vector3(0));
  // A velocity change acts at once and ignores the mass: no frame is stepped before the check, and
  // the 2 kg body gains the full 3 m/s.
  ball.AddForce({0, 0, 3}, physics::ForceMode::VelocityChange);
  EXPECT_NEAR(ball.velocity.z, 3.0f, 1e-6f);
}

TEST_F(RigidbodyTest, AFallingBodyComesToRestOnAMesh) {
  auto ground = std::make_shared<physics::CollisionMesh>();
  ground->vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  // Two triangles sharing the diagonal from corner 0 to corner 2, both wound so that their cross
  // product points up.
  ground->indices = {0, 2, 1, 0, 3, 2};
  auto& floor = Engine().CreateObject("floor");
  floor.AddComponentWith<physics::MeshCollider>([&](physics::MeshCollider& m) { m.mesh = ground; });

  auto& ball = Ball({0, 3, 0});
  // The ball's underside falls 2.5 m, which takes about 0.7 s; the rest of the time lets it
  // settle. Its centre then rests one radius, 0.5, above the floor.
  StepSeconds(3);
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.05f);
  EXPECT_NEAR(ball.velocity.y, 0.0f, 0.1f);
}

TEST_F(RigidbodyTest, ADisabledBodyStaysWhereItIs) {
  auto& ball = Ball({0, 5, 0});
  ball.SetEnabled(false);
  StepSeconds(1);
  // Exact equality is meant here: a disabled body must not be moved at all.
  EXPECT_EQ(ball.GetTransform().Position(), Vector3(0, 5, 0));
  ball.SetEnabled(true);
  StepSeconds(1);
  EXPECT_LT(ball.GetTransform().Position().y, 5.0f);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsTheBody) {
  auto& ball = Ball({0, 0, 0});
  ball.useGravity = false;
  // Two frames are 1/32 s, longer than one physics step, so the body has already been simulated at
  // the origin before it is moved.
  StepFrames(2);
  ball.GetTransform().SetPosition({5, 5, 5});
  // If the move were not taken over by the simulation, these frames would put the old position
  // back.
  StepFrames(2);
  EXPECT_NEAR(ball.GetTransform().Position().x, 5.0f, 1e-4f);
}

TEST_F(RigidbodyTest, TheMovingBodyIsHitByRayCastsThroughItsCollider) {
  auto& ball = Ball({0, 0, 5});
  ball.useGravity = false;
  auto hit = physics::Raycast(Engine(), engine::Ray{Vector3(0, 0, 0), Vector3(0, 0, 1)});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.Get(), &ball.Owner());
  // The near side of a sphere at distance 5 with radius 0.5 is at 4.5.
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
}

// A thin floor falls through a fast sphere's step unless the body sweeps its motion.
class ContinuousCollisionTest : public RigidbodyTest {
 protected:
  void AddThinFloor() {
    auto ground = std::make_shared<physics::CollisionMesh>();
    ground->vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    ground->indices = {0, 1, 2, 0, 2, 3};
    Engine().CreateObject("floor").AddComponentWith<physics::MeshCollider>(
        [&](physics::MeshCollider& m) { m.mesh = ground; });
  }
  // Starts half a metre above the floor. Speed and collision mode are set while the body is being
  // added, so the first step already uses them.
  physics::Rigidbody& SmallBall(float radius, float speed, bool continuous) {
    auto& object = Engine().CreateObject("ball");
    object.GetTransform().SetPosition({0, 0.5f, 0});
    object.AddComponentWith<physics::SphereCollider>([&](physics::SphereCollider& s) { s.radius = radius; });
    return *object.AddComponentWith<physics::Rigidbody>([&](physics::Rigidbody& b) {
      b.mass = 0.05f;
      b.velocity = {0, -speed, 0};
      b.continuousCollision = continuous;
    });
  }
};

TEST_F(ContinuousCollisionTest, AFastSphereStopsOnAThinFloorAtEverySpeed) {
  struct Case {
    float radius;
    float speed;
  };
  // From 2 m/s, where a step covers 0.04 m and less than the radius, to 25 m/s, where it covers
  // 0.5 m, ten times the radius of 0.05 or more than that for the smallest ball.
  const Case cases[] = {{0.05f, 2},  {0.05f, 7}, {0.05f, 8}, {0.05f, 9}, {0.05f, 15},
                        {0.05f, 25}, {0.1f, 9},  {0.1f, 25}, {0.02f, 25}};
  for (const Case& c : cases) {
    AddThinFloor();
    auto& ball = SmallBall(c.radius, c.speed, true);
    StepSeconds(2);
    // A resting centre is one radius above the floor; 0.01 m of sinking is allowed.
    EXPECT_GT(ball.GetTransform().Position().y, c.radius - 0.01f)
        << "radius " << c.radius << " at " << c.speed << " m/s went through the floor";
    // The next pass adds a floor and a ball under the same names, so both are removed and a frame
    // is stepped before it begins.
    Engine().Destroy(ball.Owner());
    Engine().Destroy(*Engine().Find("floor"));
    StepFrames();
  }
}

TEST_F(ContinuousCollisionTest, WithoutTheSwitchAFastSmallSpherePassesThrough) {
  AddThinFloor();
  auto& ball = SmallBall(0.05f, 25, false);
  StepSeconds(1);
  EXPECT_LT(ball.GetTransform().Position().y, -1.0f);
}

TEST_F(ContinuousCollisionTest, TheSwitchCanBeTurnedOnForAMovingBody) {
  AddThinFloor();
  auto& ball = SmallBall(0.05f, 0, false);
  // Without gravity or speed the ball hangs at its start height, so the simulation has it with the
  // switch off before the switch is turned on.
  ball.useGravity = false;
  StepFrames(2);
  ball.continuousCollision = true;
  ball.useGravity = true;
  ball.velocity = {0, -25, 0};
  StepSeconds(1);
  // The radius of 0.05 less the same allowance of 0.01.
  EXPECT_GT(ball.GetTransform().Position().y, 0.04f);
}

}  // namespace
