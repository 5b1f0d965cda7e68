// The model and Live2D modules' side of screen-mode changes and graphics shutdown, reached through a table that
// library start-up fills (those modules sit above graphics). Every slot stays null while no such module is
// linked; a null slot deletes nothing.
#pragma once

struct GRAPH_MODEL_CALLS {
  int (*deleteAllModels)();
  int (*deleteAllModelBases)();
  int (*deleteAllLive2DModels)();
};
extern GRAPH_MODEL_CALLS GraphModelCalls;

// Each calls its slot when it is set; 0 otherwise.
int Graphics_DeleteAllModels();
int Graphics_DeleteAllModelBases();
int Graphics_DeleteAllLive2DModels();
