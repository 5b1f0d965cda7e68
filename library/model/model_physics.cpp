#include "library/model/model_physics.h"

#include <btBulletDynamicsCommon.h>

namespace {

template <typename T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

int MDL_EmptyPhysicsWorld(MDL_PHYSICS_WORLD* world) {
  btDiscreteDynamicsWorld* w = world->dynamicsWorld;
  if (!w) return -1;
  for (int i = w->getNumConstraints() - 1; i >= 0; --i) {
    btTypedConstraint* c = w->getConstraint(i);
    w->removeConstraint(c);
    delete c;
  }
  btCollisionObjectArray& objects = w->getCollisionObjectArray();
  for (int i = w->getNumCollisionObjects() - 1; i >= 0; --i) {
    btCollisionObject* o = objects[i];
    btRigidBody* body = btRigidBody::upcast(o);
    if (body && body->getMotionState()) delete body->getMotionState();
    w->removeCollisionObject(o);
    delete o;
  }
  return 0;
}

int MDL_DeletePhysicsWorldObjects(MDL_PHYSICS_WORLD* world) {
  if (!world->dynamicsWorld) return -1;
  DeleteAndClear(world->filterCallback);
  DeleteAndClear(world->dynamicsWorld);
  DeleteAndClear(world->solver);
  DeleteAndClear(world->broadphase);
  DeleteAndClear(world->dispatcher);
  DeleteAndClear(world->collisionConfiguration);
  return 0;
}

int MDL_ReleasePhysicsWorld(MDL_PHYSICS_WORLD* world) {
  if (MDL_EmptyPhysicsWorld(world) < 0) return -1;
  return MDL_DeletePhysicsWorldObjects(world);
}

int MDL_ReleaseModelPhysics(MDL_MODEL* model) {
  const int bodies = model->base ? model->base->rigidBodyCount : 0;
  const int joints = model->base ? model->base->jointCount : 0;
  for (int i = 0; i < joints; ++i) {
    if (!model->joints[i].keep) model->joints[i].constraint = nullptr;
  }
  // The world goes first: its bodies still point at the shapes, and a body's shape may be the very object the
  // model owns, so deleting shapes before the world is emptied would delete a live object or one object twice.
  MDL_EmptyPhysicsWorld(&model->physics);
  for (int i = 0; i < bodies; ++i) {
    MDL_RIGID_BODY& r = model->rigidBodies[i];
    r.body = nullptr;  // the world deleted every body
    if (r.keep) continue;
    DeleteAndClear(r.shape);
    r.link = nullptr;
  }
  MDL_DeletePhysicsWorldObjects(&model->physics);
  return 0;
}
