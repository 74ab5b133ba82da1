/*
 * Ties colliders and rigid bodies to the engine's PhysicsWorld: enabling adds them, disabling or
 * destroying removes them if they are in a world. Also applies forces to bodies and builds
 * collision shapes from meshes.
 */
#include "platform/assets/mesh.h"
#include "platform/engine/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace physics {

Collider::~Collider() {
  if (world_ != nullptr) world_->Remove(*this);
}

void Collider::OnEnabled() {
  GetEngine().Service<PhysicsWorld>().Add(*this);
}

void Collider::OnDisabled() {
  if (world_ != nullptr) world_->Remove(*this);
}

Rigidbody::Rigidbody(const Rigidbody& other)
    : engine::Script(other),
      mass(other.mass),
      useGravity(other.useGravity),
      isKinematic(other.isKinematic),
      continuousCollision(other.continuousCollision),
      velocity(other.velocity),
      angularVelocity(other.angularVelocity) {}

Rigidbody::~Rigidbody() {
  if (world_ != nullptr) world_->Remove(*this);
}

void Rigidbody::AddForce(engine::Vector3 force, ForceMode mode) {
  // A mass of zero or less counts as 1, which keeps the division below defined.
  const float safeMass = mass > 0 ? mass : 1;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      // Scaled by mass to be stored as a force: acceleration 3 on mass 2 adds 6.
      pendingForce_ += force * safeMass;
      break;
    case ForceMode::Impulse:
      // Changes velocity at once: impulse 6 on mass 2 adds 3.
      velocity += force / safeMass;
      break;
    case ForceMode::VelocityChange:
      velocity += force;
      break;
  }
}

void Rigidbody::OnEnabled() {
  GetEngine().Service<PhysicsWorld>().Add(*this);
}

void Rigidbody::OnDisabled() {
  if (world_ != nullptr) world_->Remove(*this);
}

// Each call builds a separate shape; nothing is cached here.
std::shared_ptr<const CollisionMesh> CollisionShapeOf(const assets::Mesh& mesh) {
  auto shape = std::make_shared<CollisionMesh>();
  shape->vertices = mesh.vertices;
  shape->indices = mesh.indices;
  return shape;
}

}  // namespace physics
