/*
 * Creates and deletes the id table, and releases the shared render state and renderer held in
 * Live2DRendererObjects. The id table comes from TrackedAlloc as raw memory, so its lock, slots
 * and count are set by hand rather than by a constructor. The render state is released by clearing
 * its vector, running its destructor and freeing it with TrackedFree, so it must sit in tracked
 * memory.
 */
#include "library/model/live2d_framework.h"

#include "library/core/tracked_memory.h"

LIVE2D_RENDERER_OBJECTS Live2DRendererObjects{};

Live2D_IdTable* Live2D_CreateIdTable() {
  auto* table = static_cast<Live2D_IdTable*>(TrackedAlloc(sizeof(Live2D_IdTable), __FILE__, __LINE__));
  if (!table) return nullptr;
  SectionLockInitialize(&table->lock);
  for (D_csmString*& slot : table->slots) slot = nullptr;
  table->count = 0;
  return table;
}

void Live2D_DeleteIdTable(Live2D_IdTable* table) {
  if (!table) return;
  SectionLockDelete(&table->lock);
  // Only the first count slots are deleted, and never more than LIVE2D_ID_TABLE_SLOTS of them,
  // whatever count says.
  for (int i = 0; i < table->count && i < LIVE2D_ID_TABLE_SLOTS; ++i) {
    delete table->slots[i];
    table->slots[i] = nullptr;
  }
  table->count = 0;
  TrackedFree(table);
}

void Live2D_ReleaseRenderState() {
  D_CubismRenderState_ZoDor* state = Live2DRendererObjects.renderState;
  if (!state) return;
  state->stored.Clear();
  state->~D_CubismRenderState_ZoDor();
  TrackedFree(state);
  Live2DRendererObjects.renderState = nullptr;
}

void Live2D_ReleaseRendererObjects() {
  Live2D_ReleaseRenderState();
  if (Live2DRendererObjects.renderer) {
    delete Live2DRendererObjects.renderer;
    Live2DRendererObjects.renderer = nullptr;
  }
}

void Live2D_DeleteFrameworkObject(D_Live2DObject* object) { delete object; }
