// The model system: the "ModelBase" and "Model" handle types from start to end, the change bits, the release of
// everything a base or a model owns when its handle goes, and the deletion of every model at a screen-mode change
// and at graphics shutdown. It runs only on a hardware device: the software renderer draws no models.
#pragma once

#include "library/model/model_records.h"

struct MDL_MODULE_STATE {
  uint8_t started;
  MDL_MESH** drawList;  // three lists of mesh pointers during a draw; only grows
  int drawListCapacity;
  // The built-in graphs, -1 until made and again once deleted (the handle manager writes -1 through the lost
  // flag). The black no-texture graph is made with the white one and read only after it.
  int gradationGraph;
  int defaultToonGraph;
  int whiteGraph;
  int blackGraph;
  int pass;  // 0 all meshes, 1 only the semi-transparent lists, 2 only the opaque list
  int savedAdditiveColor[3];
  int identityWorld;
  // The Direct3D 11 renderer's scratch memory.
  void* d3d11Scratch;
  int d3d11ScratchSize;
};
extern MDL_MODULE_STATE ModelSystem;

// Always 0; registers the two types only on a hardware device.
int StartModelSystem();
int EndModelSystem();
int MDL_DeleteAllModels();
int MDL_DeleteAllModelBases();

void MDL_MarkChanged(const MDL_CHANGE_REF* ref);
void MDL_ClearChangeFlags(const MDL_CHANGE_REF* ref);

// The record of a live handle of the type, after its pending load was finished (unless noWait); null otherwise,
// also while the system is not started.
MDL_MODEL* MDL_GetModel(int handle, int noWait = 0);
MDL_MODEL_BASE* MDL_GetModelBase(int handle, int noWait = 0);

int MDL_DetachAnimation(int model, int index);
int MDL_ReleaseDerivedBuffer(int model, int frame, int optionA, int optionB, int mesh);
int MDL_ReleaseChainedBlock(int model, int frame, int mesh);

int MDL_ModelBaseDeleteCallback(HANDLE_COMMON_HEAD* record);
int MDL_ModelDeleteCallback(HANDLE_COMMON_HEAD* record);
