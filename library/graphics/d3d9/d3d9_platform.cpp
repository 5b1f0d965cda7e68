#include "library/graphics/d3d9/d3d9_platform.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"

int Graphics_D3D9_ShadowMap_SendMatrices() {
  float registers[12][4] = {};
  for (int slot = 0; slot < 3; ++slot) {
    const int handle = DrawSettings.shadowMapsInUse[slot];
    auto* record = HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP && handle > 0
                       ? reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(HandleGetRecordNoLock(handle))
                       : nullptr;
    if (record != nullptr && record->head.pendingLoads > 0) {
      HandleWaitASyncLoad(handle);
      record = reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
    }
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        // The shaders read the matrix by columns.
        registers[slot * 4 + row][column] =
            record != nullptr ? record->lightViewProjection.m[column][row] : (column == 3 ? -1.0f : 0.0f);
      }
    }
  }
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 44,
                                  registers, 12, 1);
  return 0;
}

int Graphics_D3D9_Texture_Fill(GRAPH_HANDLE_DATA* graph, int red, int green, int blue, int alpha) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.drawable) return 2;
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  const D3DCOLOR colour = static_cast<D3DCOLOR>((alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 |
                                                (blue & 0xFF));
  GRAPH_ORIG_DATA* image = graph->image;
  for (int i = 0; i < image->tileCount; ++i) {
    const GRAPH_TEXTURE_TILE& tile = image->tiles[i];
    if (tile.deviceArea == nullptr) continue;
    IDirect3DSurface9* surface = Graphics_D3D9_TextureRecord(&tile)->surfaces[0];
    if (surface == nullptr) continue;
    const RECT rect{0, 0, tile.usedWidth, tile.usedHeight};
    D3D9Api_Device_ColorFill(surface, &rect, colour);
  }
  return 0;
}

int Graphics_D3D9_Texture_HasTargetDepth(int, GRAPH_HANDLE_DATA* graph) {
  if (graph == nullptr) return 0;
  const GRAPH_ORIG_DATA* image = graph->image;
  if (image == nullptr || !image->format.drawable || image->tileCount < 1 || image->tiles[0].deviceArea == nullptr) {
    return -1;
  }
  return Graphics_D3D9_TextureRecord(&image->tiles[0])->depthSurface != nullptr ? 0 : -1;
}
