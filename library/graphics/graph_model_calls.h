// The model and Live2D modules' side of screen-mode changes, device release and re-creation, graphics shutdown
// and the pending model draw, reached through a table that library start-up fills (those modules sit above
// graphics). Every slot stays null while no such module is linked; a null slot does nothing.
#pragma once

struct MDL_MODEL;

struct GRAPH_MODEL_CALLS {
  int (*deleteAllModels)();
  int (*deleteAllModelBases)();
  int (*deleteAllLive2DModels)();
  int (*flushPendingModelDraw)();
  int (*releaseAllModelVertexBuffers)();
  int (*createAllModelVertexBuffers)(int asyncFlag);
};
extern GRAPH_MODEL_CALLS GraphModelCalls;

// A model draw waiting to be carried out before the next drawing, state or device operation; null when none.
// The model system clears it when it draws; nothing in this system sets it.
extern MDL_MODEL* ModelPendingDraw;
// The test every such operation makes first: one pointer load, so the common case costs next to nothing.
inline bool IsModelDrawPending() { return ModelPendingDraw != nullptr; }
// Draws the pending model (0 when none or no model module).
int Graphics_FlushPendingModelDraw();
// Every model's device buffers: released before a device goes away, made again once it is back.
int Graphics_ReleaseAllModelVertexBuffers();
int Graphics_CreateAllModelVertexBuffers(int asyncFlag);

// Each calls its slot when it is set; 0 otherwise.
int Graphics_DeleteAllModels();
int Graphics_DeleteAllModelBases();
int Graphics_DeleteAllLive2DModels();
