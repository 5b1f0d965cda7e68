// The per-API steps of the model system: each switches on GraphicsApiKind (1 Direct3D 9, 2 Direct3D 11) and
// returns 0 without action for any other kind.
#pragma once

#include "library/model/model_records.h"

int MDL_SetupModelVertexBuffer(int model, int asyncFlag);
int MDL_TerminateModelBaseDeviceData(MDL_MODEL_BASE* base);
int MDL_ReleaseTriangleListMemory(MDL_TRIANGLE_LIST_BASE* list);
int MDL_ReleaseModelBaseVertexBuffers(int base);
int MDL_ReleaseModelVertexBuffers(int model);
int MDL_TerminateDeviceData();
