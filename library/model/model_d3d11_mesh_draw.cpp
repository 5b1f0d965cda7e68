#include "library/model/model_mesh_draw.h"

int MDL_D3D11_DrawMesh(MDL_MESH*, int) { return 0; }
