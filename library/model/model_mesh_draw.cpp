/*
 * Sends one mesh draw to the body of the active Direct3D interface; a null mesh or any other
 * interface draws nothing.
 */
#include "library/model/model_mesh_draw.h"

#include "library/graphics/graphics_api.h"

int MDL_DrawMesh(MDL_MESH* mesh, int listIndex) {
  if (!mesh) return 0;
  switch (GraphicsApiKind) {
    case GRAPHICS_API_D3D9:
      return MDL_D3D9_DrawMesh(mesh, listIndex);
    case GRAPHICS_API_D3D11:
      return MDL_D3D11_DrawMesh(mesh, listIndex);
    default:
      return 0;
  }
}
