// The Live2D framework's id table, its shared render-state and renderer objects, and the object a Live2D model
// holds. Nothing in this library makes a renderer, a render state or a model object: they are only released.
#pragma once

#include "library/core/thread_lock.h"
#include "library/model/live2d_string.h"
#include "library/model/live2d_tracked.h"
#include "library/model/live2d_vector.h"

inline constexpr int LIVE2D_ID_TABLE_SLOTS = 65536;

struct Live2D_IdTable {
  D_csmString* slots[LIVE2D_ID_TABLE_SLOTS];
  int count;
  LOCK_RECORD lock;  // guards the registration of ids
};

// An object with a virtual destructor: what a Live2D model holds, and the shared renderer.
class D_Live2DObject : public D_Live2DTracked {
 public:
  virtual ~D_Live2DObject() = default;
};

struct D_CubismRenderState_ZoDor {
  struct Stored {
    int values[8];
  };
  int state[16];
  D_csmVector<Stored> stored;
};

struct LIVE2D_RENDERER_OBJECTS {
  D_CubismRenderState_ZoDor* renderState;
  D_Live2DObject* renderer;
};
extern LIVE2D_RENDERER_OBJECTS Live2DRendererObjects;

Live2D_IdTable* Live2D_CreateIdTable();
void Live2D_DeleteIdTable(Live2D_IdTable* table);
void Live2D_ReleaseRendererObjects();
void Live2D_ReleaseRenderState();
void Live2D_DeleteFrameworkObject(D_Live2DObject* object);
