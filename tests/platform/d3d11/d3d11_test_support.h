// A device of the Direct3D 11 shim made through the module registry, as the back end makes it, and a window for
// its swap chains; plus the small helpers the GL tests share.
#pragma once

#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ShimDevice : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A WS_POPUP window whose client area is width x height.
  HWND MakeWindow(int width, int height);
  // A render target of the size and format, with its view; the texture is released with the fixture.
  ID3D11RenderTargetView* MakeTarget(UINT width, UINT height, DXGI_FORMAT format, ID3D11Texture2D** texture);
  // The bytes of subresource 0 of a texture, read through a staging copy: rows tightly packed.
  std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture);
  // A vertex buffer of floats, held by the fixture.
  ID3D11Buffer* MakeVertices(const std::vector<float>& floats);
  ID3D11Buffer* MakeConstants(const float* values, UINT floatCount);
  // Binds the pass-through shaders: position and texture co-ordinate (textured) or a constant colour (slot 0).
  void UseTexturedQuad();
  // A texture of two texels (a, b) bound for the textured quad, which draws into a new 8 x 1 target set as the
  // render target and viewport; returns the target's texture, to read back.
  ID3D11Texture2D* DrawTwoTexelsAcrossEightPixels(uint8_t a, uint8_t b);
  void UseColourQuad(const float colour[4]);
  // Draws a quad over NDC [x0, x1] x [y0, y1] (y up), texture co-ordinates [u0, u1] x [v0, v1], as a strip.
  void DrawQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
  void SetViewport(UINT width, UINT height);
  template <class T>
  T* Keep(T* object) {
    held_.push_back(object);
    return object;
  }

  HMODULE d3d11_ = nullptr;
  HMODULE dxgi_ = nullptr;
  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
  HWND window_ = nullptr;
  std::u16string className_;
  std::vector<IUnknown*> held_;
};

