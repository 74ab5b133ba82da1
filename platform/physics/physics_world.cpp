/*
 * Mirrors the engine's colliders and rigid bodies in a Bullet world, for simulation and ray casts.
 * Adding a component only records it; the Bullet objects are built or refreshed by a sync that
 * runs before each step and each cast, so both see the current transforms. A collider that gives a
 * body its shape moves with that body, while the others with a shape stand in the world as static
 * objects. A step pushes poses, velocities and forces into Bullet, simulates, and writes the
 * results back to the components, whose fields remain the authority between steps.
 */
#include "platform/physics/physics_world.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace physics {

namespace {

// Bullet works in floats, so an unlimited ray is cast this far and the hit is then measured again on a
// short ray to keep the distance precise.
constexpr float kLongRay = 10000.0f;
// Floor for half extents, radii and the mass of moving bodies. A flat box keeps some thickness,
// and a moving body never gets mass 0, which Bullet takes to mean immovable.
constexpr float kSmallest = 1e-4f;

btVector3 ToBt(engine::Vector3 v) {
  return {v.x, v.y, v.z};
}
engine::Vector3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
// Bullet takes the quaternion as x, y, z, w, while the engine's constructor takes w first;
// swapping them would give wrong rotations without an error.
btQuaternion ToBt(engine::Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
engine::Quaternion FromBt(const btQuaternion& q) {
  return engine::Quaternion(q.w(), q.x(), q.y(), q.z());
}

// Scale is left out because a Bullet transform is rigid; UpdateShape puts the scale into the shape
// instead.
btTransform WorldTransformOf(const engine::SceneObject& object) {
  const engine::Transform& t = object.GetTransform();
  return btTransform(ToBt(t.Rotation()), ToBt(t.Position()));
}

// What a collider's shape was built from; a change rebuilds the shape.
using ShapeKey = std::array<float, 10>;

}  // namespace

struct PhysicsWorld::Impl {
  // Everything Bullet holds for one collider. Each later member points into earlier ones: object
  // to compound, compound to shape, shape to triangles, triangles to indices and the mesh's
  // vertices. Members are destroyed in reverse order, so keep this order.
  struct ColliderEntry {
    Collider* collider = nullptr;
    ShapeKey key{};
    bool hasShape = false;
    std::shared_ptr<const CollisionMesh> mesh;
    std::vector<int> indices;  // Bullet reads int indices
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    bool concave = false;
    // Of the bare convex shape, for continuous collision: a sphere's radius, a box's smallest half extent.
    float sweptRadius = 0;
  };
  // The "Used" fields record what the rigid body was built from, so SyncBody can tell when to
  // rebuild it. The "last" pose is the one left by the latest step, and a difference from it means
  // that something else moved the object.
  struct BodyEntry {
    Rigidbody* body = nullptr;
    Collider* shapeFrom = nullptr;
    btCollisionShape* shapeUsed = nullptr;
    float massUsed = -1;
    bool kinematicUsed = false;
    bool continuousUsed = false;
    // Stands in when the object has no usable collider, so the body still falls and moves without
    // touching anything.
    std::unique_ptr<btEmptyShape> empty = std::make_unique<btEmptyShape>();
    std::unique_ptr<btRigidBody> rigid;
    engine::Vector3 lastPosition{0};
    engine::Quaternion lastRotation{1, 0, 0, 0};
    bool written = false;
  };

  // Bullet's default pools hold 4,096 contact manifolds and collision algorithms: about 4 MB written when
  // the world is made, on the frame that enables the first collider. Our scenes keep few pairs in touch;
  // once a pool is full Bullet takes further entries from the heap, so small pools change no result.
  static btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
  }

  // The world keeps pointers to the four members before it, so they must be declared first and
  // thus destroyed last.
  btDefaultCollisionConfiguration configuration{SmallPools()};
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::unordered_map<Collider*, std::unique_ptr<ColliderEntry>> colliders;
  // The map finds an entry; this list gives the order of work. Iterating a map keyed by pointers
  // would follow memory addresses and could change the simulation from run to run.
  std::vector<Collider*> colliderOrder;
  std::unordered_map<Rigidbody*, std::unique_ptr<BodyEntry>> bodies;
  std::vector<Rigidbody*> bodyOrder;

  ~Impl() { Clear(); }

  // Everything leaves the Bullet world before any entry is freed, as the world holds raw pointers
  // to the objects. Calling it again on an empty world does nothing.
  void Clear() {
    for (auto& [body, entry] : bodies) RemoveRigid(*entry);
    for (auto& [collider, entry] : colliders) RemoveStatic(*entry);
    bodies.clear();
    bodyOrder.clear();
    colliders.clear();
    colliderOrder.clear();
  }

  void RemoveStatic(ColliderEntry& entry) {
    if (entry.inWorld) world.removeCollisionObject(entry.object.get());
    entry.inWorld = false;
  }
  // Without a rigid body the entry counts as unbuilt, so the next SyncBody makes a new one.
  void RemoveRigid(BodyEntry& entry) {
    if (entry.rigid) world.removeRigidBody(entry.rigid.get());
    entry.rigid.reset();
    entry.shapeUsed = nullptr;
  }

  // Slot 0 is the kind of shape, 1 to 3 the scale, 4 to 6 the centre and 7 to 9 the dimensions. A
  // sphere of radius 0.5, unscaled and centred, gives {2, 1, 1, 1, 0, 0, 0, 0.5, 0, 0}. A mesh is
  // not part of the key; UpdateShape compares it by pointer.
  static ShapeKey KeyOf(const Collider& collider) {
    const engine::Vector3 scale = collider.GetTransform().LossyScale();
    ShapeKey key{0, scale.x, scale.y, scale.z, collider.center.x, collider.center.y, collider.center.z,
                 0, 0,       0};
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
      key[0] = 1;
      key[7] = box->size.x;
      key[8] = box->size.y;
      key[9] = box->size.z;
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
      key[0] = 2;
      key[7] = sphere->radius;
    } else if (dynamic_cast<const MeshCollider*>(&collider) != nullptr) {
      key[0] = 3;
    }
    return key;
  }

  // True when the shape was rebuilt.
  bool UpdateShape(ColliderEntry& entry) {
    const ShapeKey key = KeyOf(*entry.collider);
    const auto* meshSource = dynamic_cast<const MeshCollider*>(entry.collider);
    const bool sameMesh = meshSource == nullptr || meshSource->mesh == entry.mesh;
    // The compound doubles as the mark that a build took place: it is made even for a collider
    // without a shape, so an empty one is not rebuilt on every sync.
    if (entry.compound && key == entry.key && sameMesh) return false;
    entry.key = key;
    const Collider& collider = *entry.collider;
    const engine::Vector3 scale = glm::abs(collider.GetTransform().LossyScale());
    std::unique_ptr<btCollisionShape> shape;
    entry.concave = false;
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
      // Bullet wants half extents, and a mirrored scale must not make them negative. Size (1, 0,
      // 2) at scale (-2, 1, 1) gives (1, 0.0001, 1).
      const engine::Vector3 half = glm::max(glm::abs(box->size) * scale * 0.5f, engine::Vector3(kSmallest));
      auto boxShape = std::make_unique<btBoxShape>(ToBt(half));
      entry.sweptRadius = std::min({half.x, half.y, half.z});
      shape = std::move(boxShape);
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
      // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at scale
      // (1, 3, 2) becomes 1.5.
      const float largest = std::max({scale.x, scale.y, scale.z});
      entry.sweptRadius = std::max(std::abs(sphere->radius) * largest, kSmallest);
      shape = std::make_unique<btSphereShape>(entry.sweptRadius);
    } else if (auto* meshCollider = dynamic_cast<const MeshCollider*>(&collider)) {
      // Stored even when the mesh is missing or has no triangles, so the next comparison finds it
      // unchanged.
      entry.mesh = meshCollider->mesh;
      entry.triangles.reset();
      if (entry.mesh && entry.mesh->indices.size() >= 3 && !entry.mesh->vertices.empty()) {
        const auto& m = *entry.mesh;
        // Indices left over after the last whole triangle are dropped: 8 indices give 6.
        entry.indices.assign(m.indices.begin(), m.indices.begin() + (m.indices.size() / 3 * 3));
        for (int& index : entry.indices) {
          // A bad index would make Bullet read outside the vertices, so it becomes 0, which exists
          // because the vertices are not empty. The negative test catches unsigned values too
          // large for an int.
          if (index < 0 || static_cast<std::size_t>(index) >= m.vertices.size()) index = 0;
        }
        btIndexedMesh indexed;
        indexed.m_numTriangles = static_cast<int>(entry.indices.size() / 3);
        // Bullet keeps these pointers rather than copying the data, so the entry holds both its
        // index copy and a share of the mesh while the shape lives.
        indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(entry.indices.data());
        indexed.m_triangleIndexStride = 3 * sizeof(int);
        indexed.m_numVertices = static_cast<int>(m.vertices.size());
        indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(m.vertices.data());
        indexed.m_vertexStride = sizeof(engine::Vector3);
        indexed.m_indexType = PHY_INTEGER;
        indexed.m_vertexType = PHY_FLOAT;
        entry.triangles = std::make_unique<btTriangleIndexVertexArray>();
        entry.triangles->addIndexedMesh(indexed, PHY_INTEGER);
        auto meshShape = std::make_unique<btBvhTriangleMeshShape>(entry.triangles.get(), true);
        // The sign of the scale is kept here, unlike for boxes and spheres, because a mirrored
        // mesh is a different surface.
        meshShape->setLocalScaling(ToBt(collider.GetTransform().LossyScale()));
        shape = std::move(meshShape);
        // Bars the collider from shaping a rigid body: Bullet's triangle mesh shape is meant for
        // static geometry only.
        entry.concave = true;
      }
    }
    // The compound carries the collider's centre as an offset, since a Bullet shape is otherwise
    // centred on its object.
    entry.compound = std::make_unique<btCompoundShape>(false, 1);
    entry.hasShape = shape != nullptr;
    if (shape) {
      btTransform offset = btTransform::getIdentity();
      // The centre scales with the object, sign included: centre (1, 0, 0) at scale (-2, 1, 1)
      // lands at (-2, 0, 0).
      offset.setOrigin(ToBt(collider.center * collider.GetTransform().LossyScale()));
      entry.compound->addChildShape(offset, shape.get());
    }
    entry.shape = std::move(shape);
    return true;
  }

  // The first collider among the object's components that is registered here and not concave
  // shapes the body. The concave flag comes from UpdateShape, so shapes must be refreshed before
  // this is called.
  Collider* ShapeSourceFor(const Rigidbody& body) const {
    for (const auto& component : body.Owner().Components()) {
      auto* collider = dynamic_cast<Collider*>(component.get());
      if (collider == nullptr) continue;
      auto it = colliders.find(collider);
      if (it != colliders.end() && !it->second->concave) return collider;
    }
    return nullptr;
  }

  void Sync(engine::Vector3 gravity) {
    // Collected before the static pass, which must know which colliders belong to a body.
    std::unordered_map<Collider*, Rigidbody*> owned;
    for (Rigidbody* body : bodyOrder) {
      BodyEntry& entry = *bodies.at(body);
      // Shapes are refreshed first, so a body sees a resized collider.
      for (const auto& component : body->Owner().Components()) {
        auto* collider = dynamic_cast<Collider*>(component.get());
        if (collider != nullptr && colliders.count(collider)) UpdateShape(*colliders.at(collider));
      }
      entry.shapeFrom = ShapeSourceFor(*body);
      if (entry.shapeFrom != nullptr) owned[entry.shapeFrom] = body;
    }
    for (Collider* collider : colliderOrder) {
      ColliderEntry& entry = *colliders.at(collider);
      const bool rebuilt = UpdateShape(entry);
      if (owned.count(collider) || !entry.hasShape) {
        // A collider that shapes a body must not also stand in the world as a static object, or
        // the body would collide with its own copy.
        RemoveStatic(entry);
        continue;
      }
      if (!entry.object) {
        entry.object = std::make_unique<btCollisionObject>();
        // Lets a ray hit find its way back to the collider; rigid bodies carry the same pointer.
        entry.object->setUserPointer(collider);
        entry.object->setCollisionFlags(entry.object->getCollisionFlags() |
                                        btCollisionObject::CF_STATIC_OBJECT);
      }
      if (rebuilt) {
        // Taking the object out makes the code below add it again, so its bounds and contact pairs
        // start afresh with the new shape.
        RemoveStatic(entry);
        entry.object->setCollisionShape(entry.compound.get());
      }
      const btTransform placed = WorldTransformOf(collider->Owner());
      // Bounds are only recomputed for colliders that moved, so casts in a still scene stay cheap.
      const bool moved = !(placed == entry.object->getWorldTransform());
      entry.object->setWorldTransform(placed);
      if (!entry.inWorld) {
        // Static objects are masked against each other, so Bullet forms no pairs between things
        // that cannot move.
        world.addCollisionObject(entry.object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        entry.inWorld = true;
      } else if (moved || rebuilt) {
        world.updateSingleAabb(entry.object.get());
      }
    }
    // Bodies come last, when the static copies of their colliders have left the world.
    for (Rigidbody* body : bodyOrder) SyncBody(*bodies.at(body), gravity);
  }

  // Bullet clamps a step's motion only for a body whose own shape is convex, so a continuous body is
  // built on the bare shape rather than its compound; that needs the shape centred on the object.
  static bool SweepsBareShape(const Rigidbody& body, const ColliderEntry& collider) {
    return body.continuousCollision && !body.isKinematic && collider.shape && collider.shape->isConvex() &&
           collider.collider->center == engine::Vector3(0);
  }

  void SyncBody(BodyEntry& entry, engine::Vector3 gravity) {
    Rigidbody& body = *entry.body;
    btCollisionShape* shape = entry.empty.get();
    const ColliderEntry* from = entry.shapeFrom != nullptr ? colliders.at(entry.shapeFrom).get() : nullptr;
    const bool continuous = from != nullptr && SweepsBareShape(body, *from);
    if (from != nullptr) shape = continuous ? from->shape.get() : from->compound.get();
    // Bullet expects a kinematic body to have mass 0, as it is moved from outside and not by
    // forces.
    const float mass = body.isKinematic ? 0.0f : std::max(body.mass, kSmallest);
    // Comparing shape pointers is enough to notice a rebuild: UpdateShape makes the new shape
    // while the old one still exists, so the address differs.
    if (!entry.rigid || entry.shapeUsed != shape || entry.massUsed != mass ||
        entry.kinematicUsed != body.isKinematic || entry.continuousUsed != continuous) {
      RemoveRigid(entry);
      btVector3 inertia(0, 0, 0);
      // An empty shape cannot compute an inertia. The zero left in place means that torques do not
      // turn the body, though a set angular velocity does.
      if (mass > 0 && shape != entry.empty.get()) shape->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_startWorldTransform = WorldTransformOf(body.Owner());
      entry.rigid = std::make_unique<btRigidBody>(info);
      entry.rigid->setUserPointer(entry.shapeFrom);
      // Velocities and forces are set from outside at any time, and a body that Bullet had put to
      // sleep would not respond to them.
      entry.rigid->setActivationState(DISABLE_DEACTIVATION);
      // Adding a body otherwise gives it the world's gravity; here each body gets its own at the
      // end of this method, depending on useGravity.
      entry.rigid->setFlags(entry.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      if (body.isKinematic) {
        entry.rigid->setCollisionFlags(entry.rigid->getCollisionFlags() |
                                       btCollisionObject::CF_KINEMATIC_OBJECT);
      }
      // With a radius of 0.5 the threshold is 0.25 units a step, so at a step of 0.02 s sweeping
      // starts above 12.5 units per second.
      if (continuous) {
        // Motion beyond half the radius in one step is swept; slower bodies are caught by the contacts.
        entry.rigid->setCcdMotionThreshold(from->sweptRadius * 0.5f);
        entry.rigid->setCcdSweptSphereRadius(from->sweptRadius);
      }
      // Added only after the flags are set, because Bullet chooses the collision group from
      // whether the body is kinematic.
      world.addRigidBody(entry.rigid.get());
      entry.continuousUsed = continuous;
      entry.shapeUsed = shape;
      entry.massUsed = mass;
      entry.kinematicUsed = body.isKinematic;
      entry.written = false;
    }
    const engine::Transform& transform = body.GetTransform();
    // A transform moved by a script since the last step teleports the body there.
    if (!entry.written || transform.Position() != entry.lastPosition ||
        transform.Rotation() != entry.lastRotation || body.isKinematic) {
      entry.rigid->setWorldTransform(WorldTransformOf(body.Owner()));
      // Both poses are set, so Bullet does not see a teleport as motion between the two.
      entry.rigid->setInterpolationWorldTransform(entry.rigid->getWorldTransform());
      world.updateSingleAabb(entry.rigid.get());
    }
    // The component's velocities are written on every sync, so a script's change to them takes
    // effect in the next step.
    entry.rigid->setLinearVelocity(ToBt(body.velocity));
    entry.rigid->setAngularVelocity(ToBt(body.angularVelocity));
    entry.rigid->setGravity(body.useGravity ? ToBt(gravity) : btVector3(0, 0, 0));
  }
};

PhysicsWorld::PhysicsWorld(engine::Engine&) : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  OnShutdown();
}

// Clears the back pointers so that no component keeps one to a world that is going. The destructor
// calls this too; a second call finds nothing left to do.
void PhysicsWorld::OnShutdown() {
  if (!impl_) return;
  for (auto& [collider, entry] : impl_->colliders) collider->world_ = nullptr;
  for (auto& [body, entry] : impl_->bodies) body->world_ = nullptr;
  impl_->Clear();
}

void PhysicsWorld::SetFixedDeltaTime(float seconds) {
  // Written as a negated comparison so that NaN is refused as well; infinity needs the second
  // test.
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    throw std::invalid_argument("the physics step must be a positive number of seconds");
  }
  fixedDeltaTime_ = seconds;
}

// The Bullet object is made at the next sync. A repeated call returns early, which keeps the order
// list free of duplicates.
void PhysicsWorld::Add(Collider& collider) {
  if (collider.world_ == this) return;
  collider.world_ = this;
  auto entry = std::make_unique<Impl::ColliderEntry>();
  entry->collider = &collider;
  impl_->colliders.emplace(&collider, std::move(entry));
  impl_->colliderOrder.push_back(&collider);
}

void PhysicsWorld::Remove(Collider& collider) {
  collider.world_ = nullptr;
  auto it = impl_->colliders.find(&collider);
  if (it == impl_->colliders.end()) return;
  // A body built on this collider's shape must let go of it before the shape goes.
  for (auto& [body, entry] : impl_->bodies) {
    if (entry->shapeFrom == &collider) {
      impl_->RemoveRigid(*entry);
      entry->shapeFrom = nullptr;
    }
  }
  impl_->RemoveStatic(*it->second);
  impl_->colliders.erase(it);
  std::erase(impl_->colliderOrder, &collider);
}

void PhysicsWorld::Add(Rigidbody& body) {
  if (body.world_ == this) return;
  body.world_ = this;
  auto entry = std::make_unique<Impl::BodyEntry>();
  entry->body = &body;
  impl_->bodies.emplace(&body, std::move(entry));
  impl_->bodyOrder.push_back(&body);
}

void PhysicsWorld::Remove(Rigidbody& body) {
  body.world_ = nullptr;
  auto it = impl_->bodies.find(&body);
  if (it == impl_->bodies.end()) return;
  // The Bullet world must drop the rigid body before erasing the entry frees it.
  impl_->RemoveRigid(*it->second);
  impl_->bodies.erase(it);
  std::erase(impl_->bodyOrder, &body);
}

// Turns uneven frame times into equal steps and carries the rest over: with a step of 0.02 s, a
// frame of 0.05 s runs two steps and leaves about 0.01 s for the next frame.
void PhysicsWorld::OnPhysicsStep(float deltaSeconds) {
  if (!(deltaSeconds > 0)) return;
  accumulated_ += deltaSeconds;
  int steps = 0;
  while (accumulated_ >= fixedDeltaTime_ && steps < kMaxStepsPerFrame) {
    Step(fixedDeltaTime_);
    accumulated_ -= fixedDeltaTime_;
    ++steps;
  }
  // After a very long frame at most one step of backlog is kept and the rest is dropped. Otherwise
  // slow frames would add steps, which would make the following frames slower still.
  if (steps == kMaxStepsPerFrame) accumulated_ = std::min(accumulated_, fixedDeltaTime_);
}

void PhysicsWorld::Step(float seconds) {
  // Must come first: it makes sure that every listed body has a rigid body, which the loops below
  // use without a check.
  impl_->Sync(gravity_);
  for (Rigidbody* body : impl_->bodyOrder) {
    auto& entry = *impl_->bodies.at(body);
    if (!body->isKinematic) entry.rigid->applyCentralForce(ToBt(body->pendingForce_));
    // Cleared after one use, so when a frame runs several steps a force acts in the first only. A
    // kinematic body's force is discarded.
    body->pendingForce_ = engine::Vector3(0);
  }
  // With 0 substeps Bullet advances once by exactly this time and does not interpolate;
  // OnPhysicsStep already splits the time.
  impl_->world.stepSimulation(seconds, 0);
  for (Rigidbody* body : impl_->bodyOrder) {
    auto& entry = *impl_->bodies.at(body);
    if (!body->isKinematic) {
      const btTransform& t = entry.rigid->getWorldTransform();
      body->GetTransform().SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
      body->velocity = FromBt(entry.rigid->getLinearVelocity());
      body->angularVelocity = FromBt(entry.rigid->getAngularVelocity());
    }
    // Read back from the transform rather than from Bullet, so rounding in the conversion is not
    // taken for a move by a script at the next sync.
    entry.lastPosition = body->GetTransform().Position();
    entry.lastRotation = body->GetTransform().Rotation();
    entry.written = true;
  }
}

namespace {

// Filters by layer before the shape itself is tested, so a collider on an excluded layer does not
// hide one behind it. The override replaces Bullet's own group test.
struct LayerRayCallback : btCollisionWorld::ClosestRayResultCallback {
  LayerRayCallback(const btVector3& from, const btVector3& to, int mask)
      : btCollisionWorld::ClosestRayResultCallback(from, to), layerMask(mask) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* collider = static_cast<const Collider*>(object->getUserPointer());
    // A body without a collider has no user pointer and cannot be hit.
    if (collider == nullptr) return false;
    return (LayerBit(collider->Owner().Layer()) & layerMask) != 0;
  }
  int layerMask;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const engine::Ray& ray, float maxDistance, int layerMask) {
  // Also refuses a NaN distance, and a zero direction, which could not be normalized.
  if (!(maxDistance > 0) || glm::length(ray.direction) == 0.0f) return std::nullopt;
  // Brings in objects that moved since the last step, so a cast does not depend on when the
  // physics last ran.
  impl_->Sync(gravity_);
  const engine::Vector3 direction = glm::normalize(ray.direction);
  auto cast = [&](float length) -> std::optional<RaycastHit> {
    const btVector3 from = ToBt(ray.origin);
    const btVector3 to = ToBt(ray.origin + direction * length);
    LayerRayCallback callback(from, to, layerMask);
    impl_->world.rayTest(from, to, callback);
    if (!callback.hasHit()) return std::nullopt;
    auto* collider = static_cast<Collider*>(callback.m_collisionObject->getUserPointer());
    RaycastHit hit;
    // Bullet reports the hit as a fraction of the ray: 0.25 on a ray of 40 units is a distance of
    // 10.
    hit.distance = callback.m_closestHitFraction * length;
    hit.point = ray.origin + direction * hit.distance;
    hit.normal = glm::normalize(FromBt(callback.m_hitNormalWorld));
    hit.collider = collider;
    hit.object = &collider->Owner();
    return hit;
  };
  const float length = std::isfinite(maxDistance) ? maxDistance : kLongRay;
  auto hit = cast(length);
  // A fraction's rounding error grows with the ray's length. A hit at 37 on a ray of 10000 is cast
  // again over 38 units, where the extra unit keeps the surface within reach. If the short ray
  // misses, the first hit stands.
  if (hit && length > 100 && hit->distance + 1 < length) {
    if (auto precise = cast(hit->distance + 1)) hit = precise;
  }
  return hit;
}

std::optional<RaycastHit> Raycast(engine::Engine& engine, const engine::Ray& ray, float maxDistance,
                                  int layerMask) {
  return engine.Service<PhysicsWorld>().Raycast(ray, maxDistance, layerMask);
}

}  // namespace physics
