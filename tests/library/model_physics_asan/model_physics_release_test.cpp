// A model's Bullet world released the way a model deletion releases it, in a binary built with AddressSanitizer
// and LeakSanitizer: every object the world and the model own must be deleted exactly once.
#include "library/model/model_physics.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A world of two boxes joined by a point-to-point constraint, as a model's physics set-up would leave it: the
// bodies' collision shapes are owned by the model's rigid-body records, bodies and motion states by the world.
struct TestWorld {
  MDL_MODEL_BASE base{};
  MDL_MODEL model{};
  MDL_RIGID_BODY bodies[2]{};
  MDL_JOINT joints[1]{};
  btTypedConstraint* constraint = nullptr;

  explicit TestWorld(bool shareOneShape = false) {
    MDL_PHYSICS_WORLD& w = model.physics;
    w.collisionConfiguration = new btDefaultCollisionConfiguration();
    w.dispatcher = new btCollisionDispatcher(w.collisionConfiguration);
    w.broadphase = new btDbvtBroadphase();
    w.solver = new btSequentialImpulseConstraintSolver();
    w.dynamicsWorld = new btDiscreteDynamicsWorld(w.dispatcher, w.broadphase, w.solver, w.collisionConfiguration);
    w.filterCallback = nullptr;
    btCollisionShape* shared = shareOneShape ? new btBoxShape(btVector3(1, 1, 1)) : nullptr;
    for (int i = 0; i < 2; ++i) {
      btCollisionShape* shape = shared ? shared : new btBoxShape(btVector3(1, 1, 1));
      btTransform at;
      at.setIdentity();
      at.setOrigin(btVector3(static_cast<btScalar>(i * 3), 0, 0));
      auto* motion = new btDefaultMotionState(at);
      btVector3 inertia(0, 0, 0);
      shape->calculateLocalInertia(1, inertia);
      auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, motion, shape, inertia));
      w.dynamicsWorld->addRigidBody(body);
      bodies[i].shape = (!shared || i == 0) ? shape : nullptr;
      bodies[i].keep = shared && i == 1;
      bodies[i].body = body;
    }
    constraint = new btPoint2PointConstraint(*bodies[0].body, *bodies[1].body, btVector3(1.5f, 0, 0),
                                             btVector3(-1.5f, 0, 0));
    w.dynamicsWorld->addConstraint(constraint);
    joints[0].constraint = constraint;
    base.rigidBodyCount = 2;
    base.jointCount = 1;
    model.base = &base;
    model.rigidBodies = bodies;
    model.joints = joints;
  }
};

TEST(ModelPhysicsRelease, AWorldOfTwoBodiesAConstraintShapesAndMotionStatesGoesWhole) {
  for (bool shareOneShape : {false, true}) {
    SCOPED_TRACE(shareOneShape ? "one shape shared by both bodies" : "a shape per body");
    TestWorld t(shareOneShape);
    t.model.physics.dynamicsWorld->stepSimulation(1.0f / 60.0f);
    EXPECT_EQ(MDL_ReleaseModelPhysics(&t.model), 0);
    const MDL_PHYSICS_WORLD& w = t.model.physics;
    EXPECT_EQ(w.dynamicsWorld, nullptr);
    EXPECT_EQ(w.solver, nullptr);
    EXPECT_EQ(w.broadphase, nullptr);
    EXPECT_EQ(w.dispatcher, nullptr);
    EXPECT_EQ(w.collisionConfiguration, nullptr);
    EXPECT_EQ(t.bodies[0].shape, nullptr);
    EXPECT_EQ(t.bodies[0].body, nullptr);
    EXPECT_EQ(t.joints[0].constraint, nullptr);
    // A second release finds nothing left to delete.
    EXPECT_EQ(MDL_ReleaseModelPhysics(&t.model), 0);
  }
}

TEST(ModelPhysicsRelease, KeptShapesAndJointsStayWithTheirOwner) {
  TestWorld t;
  t.bodies[1].keep = 1;
  t.joints[0].keep = 1;
  std::unique_ptr<btCollisionShape> keptShape(t.bodies[1].shape);
  EXPECT_EQ(MDL_ReleaseModelPhysics(&t.model), 0);
  EXPECT_EQ(t.bodies[1].shape, keptShape.get());
  EXPECT_NE(t.joints[0].constraint, nullptr);  // a stale link the owner of the joint clears
}

TEST(ModelPhysicsRelease, AWorldWithoutItsDynamicsWorldReleasesNothing) {
  MDL_PHYSICS_WORLD w{};
  auto config = std::make_unique<btDefaultCollisionConfiguration>();
  w.collisionConfiguration = config.get();
  EXPECT_EQ(MDL_ReleasePhysicsWorld(&w), -1);
  EXPECT_EQ(w.collisionConfiguration, config.get());
}

TEST(ModelPhysicsRelease, ReleasePhysicsWorldDeletesBodiesMotionStatesAndConstraints) {
  TestWorld t;
  EXPECT_EQ(MDL_ReleasePhysicsWorld(&t.model.physics), 0);
  EXPECT_EQ(t.model.physics.dynamicsWorld, nullptr);
  // The shapes were the model's: the world's release leaves them.
  delete t.bodies[0].shape;
  delete t.bodies[1].shape;
}

}  // namespace
