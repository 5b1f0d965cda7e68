// Drawing one mesh of a model through the active graphics interface: the model draw calls it for every visible
// mesh, between the model's draw set-up and reset, in the order it sorted them.
#pragma once

#include "library/model/model_records.h"

// A negative listIndex draws every triangle list of the mesh, 0 or more only the list at that position (the
// material is set up either way). Direct3D 9 and 11 have a body each; any other interface draws nothing. The
// result is 0 and no caller reads it.
int MDL_DrawMesh(MDL_MESH* mesh, int listIndex);

// The per-interface bodies, called only by MDL_DrawMesh while their interface is the active one.
int MDL_D3D11_DrawMesh(MDL_MESH* mesh, int listIndex);
int MDL_D3D9_DrawMesh(MDL_MESH* mesh, int listIndex);
