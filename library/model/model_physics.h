// The release of a model's Bullet Physics world: its constraints, bodies and motion states, the collision shapes
// the model owns, and the world's own objects.
#pragma once

#include "library/model/model_records.h"

// Empties the world, then deletes the shapes of the rigid bodies the model owns, then the world's objects; 0.
int MDL_ReleaseModelPhysics(MDL_MODEL* model);
// Empties the world and deletes its objects; 0, or -1 (nothing released) when there is no dynamics world.
int MDL_ReleasePhysicsWorld(MDL_PHYSICS_WORLD* world);
// The two halves of the release: removing and deleting every constraint, body and motion state; deleting the
// six objects of the world. -1 without a dynamics world.
int MDL_EmptyPhysicsWorld(MDL_PHYSICS_WORLD* world);
int MDL_DeletePhysicsWorldObjects(MDL_PHYSICS_WORLD* world);
