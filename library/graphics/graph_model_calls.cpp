#include "library/graphics/graph_model_calls.h"

GRAPH_MODEL_CALLS GraphModelCalls{};

int Graphics_DeleteAllModels() { return GraphModelCalls.deleteAllModels ? GraphModelCalls.deleteAllModels() : 0; }

int Graphics_DeleteAllModelBases() {
  return GraphModelCalls.deleteAllModelBases ? GraphModelCalls.deleteAllModelBases() : 0;
}

int Graphics_DeleteAllLive2DModels() {
  return GraphModelCalls.deleteAllLive2DModels ? GraphModelCalls.deleteAllLive2DModels() : 0;
}
