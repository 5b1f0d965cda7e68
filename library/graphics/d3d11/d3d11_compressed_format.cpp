// The compressed-source check of graph textures on Direct3D 11.
#include "library/graphics/d3d11/d3d11_compressed_format.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/graph_handle.h"
#include "platform/include/win_d3d11.h"

// Kinds outside 1 to 7 are not compressed, so they never need conversion. An unknown format means
// the image has no device texture, so every compressed kind needs conversion. For example, kind 5
// gives 0 against DXGI_FORMAT_BC3_UNORM and 1 against DXGI_FORMAT_BC1_UNORM.
int Graphics_D3D11_CompressedKindNeedsConversion(int kind, int textureFormat) {
  if (kind < 1 || kind > 7) return 0;
  if (textureFormat == DXGI_FORMAT_UNKNOWN) return 1;
  switch (kind) {
    case 1: return textureFormat == DXGI_FORMAT_BC1_UNORM ? 0 : 1;
    case 3: return textureFormat == DXGI_FORMAT_BC2_UNORM ? 0 : 1;
    case 5: return textureFormat == DXGI_FORMAT_BC3_UNORM ? 0 : 1;
    case 6: return textureFormat == DXGI_FORMAT_BC7_UNORM ? 0 : 1;
    case 7: return textureFormat == DXGI_FORMAT_BC7_UNORM_SRGB ? 0 : 1;
    default: return 1;  // premultiplied DXT2 and DXT4 have no texture format of their own
  }
}

int Graphics_D3D11_Texture_CheckCompressedFormat(const GRAPH_ORIG_DATA* image, int kind, int* needsConversion,
                                                 int alphaKind, int* alphaNeedsConversion) {
  // The format stays unknown unless the image has tiles and a texture-backed format, and the
  // device exists; only then is it read from the texture of the tile record that image->tiles
  // points at.
  int format = DXGI_FORMAT_UNKNOWN;
  if (image && image->format.texture && image->tileCount > 0 && D3D11Api_IsDeviceCreated()) {
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    Graphics_D3D11_TileTexture(image->tiles, &texture, &view);
    if (texture) {
      D3D11_TEXTURE2D_DESC desc{};
      D3D11Api_Texture2D_GetDesc(texture, &desc);
      format = desc.Format;
    }
  }
  if (needsConversion) *needsConversion = Graphics_D3D11_CompressedKindNeedsConversion(kind, format);
  // A negative alpha kind means there is no alpha image, so nothing needs converting for it.
  if (alphaNeedsConversion) {
    *alphaNeedsConversion = alphaKind < 0 ? 0 : Graphics_D3D11_CompressedKindNeedsConversion(alphaKind, format);
  }
  // The result is always 0; the answers come only through the pointers.
  return 0;
}
