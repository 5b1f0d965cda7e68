// Until the Direct3D 9 mesh drawing is built, Direct3D 9 draws no mesh; the file that builds it replaces this one.
#include "library/model/model_mesh_draw.h"

int MDL_D3D9_DrawMesh(MDL_MESH*, int) { return 0; }
