/*
 * Forwards each model-side operation to its slot in GraphModelCalls and returns 0 when the slot is
 * null, so graphics code can call these without checking whether a model module is linked.
 * ModelPendingDraw starts null and nothing here sets it.
 */
#include "library/graphics/graph_model_calls.h"

GRAPH_MODEL_CALLS GraphModelCalls{};
MDL_MODEL* ModelPendingDraw = nullptr;

int Graphics_DeleteAllModels() { return GraphModelCalls.deleteAllModels ? GraphModelCalls.deleteAllModels() : 0; }

int Graphics_DeleteAllModelBases() {
  return GraphModelCalls.deleteAllModelBases ? GraphModelCalls.deleteAllModelBases() : 0;
}

int Graphics_DeleteAllLive2DModels() {
  return GraphModelCalls.deleteAllLive2DModels ? GraphModelCalls.deleteAllLive2DModels() : 0;
}

int Graphics_FlushPendingModelDraw() {
  return GraphModelCalls.flushPendingModelDraw ? GraphModelCalls.flushPendingModelDraw() : 0;
}

int Graphics_ReleaseAllModelVertexBuffers() {
  return GraphModelCalls.releaseAllModelVertexBuffers ? GraphModelCalls.releaseAllModelVertexBuffers() : 0;
}

int Graphics_CreateAllModelVertexBuffers(int asyncFlag) {
  return GraphModelCalls.createAllModelVertexBuffers ? GraphModelCalls.createAllModelVertexBuffers(asyncFlag) : 0;
}
