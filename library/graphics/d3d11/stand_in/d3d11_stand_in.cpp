#include "library/graphics/d3d11/stand_in/d3d11_stand_in.h"

#include "library/graphics/d3d11/d3d11_api.h"

#include "library/graphics/d3d11/d3d11_batch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

int D3D11StandInFailingStep = D3D11_STAND_IN_NONE;

namespace {
int Step(D3D11_STAND_IN_STEP step) { return D3D11StandInFailingStep == step ? -1 : 0; }
}  // namespace

int Graphics_D3D11_Shader_CreateBaseSet() { return Step(D3D11_STAND_IN_SHADER_SET); }
int Graphics_D3D11_Texture_StretchRectSetup() { return Step(D3D11_STAND_IN_STRETCH_RECT); }

int Graphics_D3D11_Texture_StretchRectRelease() { return 0; }
int Graphics_D3D11_Shader_ReleaseAll() { return 0; }
int Graphics_D3D11_ShaderCode_Free() { return 0; }

int Graphics_D3D11_Texture_StretchRect(ID3D11Texture2D* source, ID3D11ShaderResourceView*, const RECT* sourceRect,
                                       ID3D11Texture2D* destination, ID3D11RenderTargetView*,
                                       const RECT* destinationRect, int, int, ID3D11VertexShader*, ID3D11PixelShader*,
                                       ID3D11Texture2D*, ID3D11ShaderResourceView*, const RECT*, const float*,
                                       ID3D11Texture2D*, ID3D11ShaderResourceView*, int) {
  if (!source || !destination) return 0;
  Graphics_D3D11_Batch_Flush(-1, 0);
  D3D11_TEXTURE2D_DESC from{}, to{};
  D3D11Api_Texture2D_GetDesc(source, &from);
  D3D11Api_Texture2D_GetDesc(destination, &to);
  const RECT s = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(from.Width), static_cast<LONG>(from.Height)};
  RECT d = destinationRect ? *destinationRect : RECT{0, 0, static_cast<LONG>(to.Width), static_cast<LONG>(to.Height)};
  const LONG dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || from.MipLevels != 1 || from.ArraySize != 1) return 0;
  D3D11_TEXTURE2D_DESC stagingDesc = from;
  stagingDesc.SampleDesc = {1, 0};
  stagingDesc.Usage = D3D11_USAGE_STAGING;
  stagingDesc.BindFlags = 0;
  stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  stagingDesc.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  if (D3D11Api_Device_CreateTexture2D(&stagingDesc, nullptr, &staging) != S_OK || !staging) return 0;
  D3D11Api_Context_CopyResource(staging, source);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Context_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK && mapped.pData) {
    const RECT clipped{std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min<LONG>(d.right, to.Width),
                       std::min<LONG>(d.bottom, to.Height)};
    if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
      const LONG w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
      std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
      for (LONG y = 0; y < h; ++y) {
        const LONG sy = s.top + ((clipped.top + y - d.top) * 2 + 1) * sh / (dh * 2);
        const auto* row = static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(sy) * mapped.RowPitch;
        for (LONG x = 0; x < w; ++x) {
          const LONG sx = s.left + ((clipped.left + x - d.left) * 2 + 1) * sw / (dw * 2);
          std::memcpy(&pixels[static_cast<size_t>(y) * w + x], row + sx * 4, 4);
        }
      }
      const D3D11_BOX box{static_cast<UINT>(clipped.left), static_cast<UINT>(clipped.top), 0,
                          static_cast<UINT>(clipped.right), static_cast<UINT>(clipped.bottom), 1};
      D3D11Api_Context_UpdateSubresource(destination, 0, &box, pixels.data(), static_cast<UINT>(w * 4), 0);
    }
    D3D11Api_Context_Unmap_ASync(staging, 0, 0);
  }
  D3D11Api_ReleaseTexture2D(staging);
  return 0;
}

void Graphics_D3D11_BlendDescOfKind(int, const int*, int keepDestAlpha, D3D11_BLEND_DESC* desc) {
  *desc = D3D11_BLEND_DESC{};
  for (D3D11_RENDER_TARGET_BLEND_DESC& rt : desc->RenderTarget) {
    rt = D3D11_RENDER_TARGET_BLEND_DESC{0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                                        D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, static_cast<uint8_t>(keepDestAlpha ? 7 : 15)};
  }
}
int Graphics_D3D11_StateCache_ApplyBlendAndShaders() { return 0; }
int Graphics_D3D11_Batch_SetTexture(ID3D11Texture2D*, ID3D11ShaderResourceView*) { return 0; }
int Graphics_D3D11_Batch_ReapplyBlendAndPixelOptions() { return 0; }

ID3D11VertexShader* Graphics_D3D11_Shader_BaseVertexShader(int) { return nullptr; }
int Graphics_D3D11_Shader_Normal3DDraw_Setup() { return 1; }
int Graphics_D3D11_Shader_EnsureModelVertexShader(int, int) { return 0; }

namespace {
// A vertex shader of the GL layer's text form that reads the inputs and places the first position's x, y
// through the screen matrix of vertex slot 1.
D3D11_SHADER_CODE Code(const std::string& inputs) {
  static std::string texts[32];
  static int used = 0;
  for (int i = 0; i < used; ++i) {
    if (texts[i].find(inputs + "\n") == 10) return {texts[i].data(), texts[i].size()};
  }
  std::string& t = texts[used++ % 32];
  t = "//zarv vs " + inputs + "\nCB1 { mat4 screen; };\nvoid main() {\n  gl_Position = vec4(POSITION0.xy, 0.0, 1.0) * screen;\n";
  if (inputs.find("COLOR0") != std::string::npos) t += "  zarv_color0 = COLOR0;\n";
  if (inputs.find("TEXCOORD0") != std::string::npos) t += "  zarv_tex0 = TEXCOORD0;\n";
  t += "}\n";
  return {t.data(), t.size()};
}
}  // namespace

D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_BaseVertex(int format) {
  switch (format) {
    case 0: case 3: return Code("POSITION0 COLOR0");
    case 1: case 4: return Code("POSITION0 COLOR0 TEXCOORD0");
    case 2: return Code("POSITION0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
    case 5: return Code("POSITION0 NORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
    default: return Code("POSITION0 POSITION1 NORMAL0 TANGENT0 BINORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
  }
}
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_TransferVertex() { return Code("POSITION0 TEXCOORD0 TEXCOORD1"); }
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_Transfer8Vertex() {
  return Code("POSITION0 TEXCOORD0 TEXCOORD1 TEXCOORD2 TEXCOORD3 TEXCOORD4 TEXCOORD5 TEXCOORD6 TEXCOORD7");
}
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int, int) {
  return Code("POSITION0 NORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
}
