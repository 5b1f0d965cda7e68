// Which DXGI format stands for each colour-format index of the graph handles, chosen at every device set-up
// from candidates the device is asked about, and the pixel formats of the DXGI formats pixels are moved in.
#pragma once

#include "platform/include/win_dxgi.h"

#include <cstdint>

struct PIXELFORMAT;

inline constexpr int D3D11_FORMAT_TABLE_SIZE = 51;
inline constexpr int D3D11_FORMAT_SCREEN_DRAWABLE = 49;  // the drawable format matching the screen depth
inline constexpr int D3D11_FORMAT_MASK = 50;

struct D3D11_FORMAT_TABLE {
  int32_t format[D3D11_FORMAT_TABLE_SIZE];  // by TextureColorFormat index; 0: no usable format
  DXGI_FORMAT screenFormat;
  // Depth buffers by depth (0: 16 bits, 1: 24, 2: 32): texture, shader-resource-view and depth-stencil-view
  // formats.
  DXGI_FORMAT depthTexture[3];
  DXGI_FORMAT depthShaderView[3];
  DXGI_FORMAT depthStencilView[3];
};
extern D3D11_FORMAT_TABLE D3D11FormatTable;

// The enumerator's name of a format ("DXGI_FORMAT_R8G8B8A8_UNORM"), or "DXGI_FORMAT_UNKNOWN".
const char16_t* D3D11_FormatName(DXGI_FORMAT format);
// Fills the table by asking the device, writing what it chose to the log; the screen's colour depth decides
// entry 49. 0.
int Graphics_D3D11_Device_ChooseFormats(int screenColorBits);
// The pixel format of a DXGI format pixels are transferred in, or null.
const PIXELFORMAT* Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT format);
