// A device of the Direct3D 9 shim made through the module registry as the back end makes it, on a window of its
// own; and the helpers its GL tests share: pre-transformed quads, textures filled through locks, read-backs.
#pragma once

#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The vertex the image drawers use: position and rhw, diffuse, specular, two coordinate sets.
struct BLEND_VERTEX {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u0, v0, u1, v1;
};
inline constexpr DWORD kBlendVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

class Shim9Device : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes the device on a window of the size (back buffer the same size, X8R8G8B8, lockable).
  void MakeDevice(int width, int height, D3DFORMAT format = D3DFMT_X8R8G8B8);
  void DestroyDevice();
  // A render-target texture's level 0 surface, set as target 0 (the texture is kept by the fixture).
  IDirect3DSurface9* MakeTarget(UINT width, UINT height, D3DFORMAT format);
  // A dynamic default-pool texture filled with the bytes (rows tightly packed) through a lock.
  IDirect3DTexture9* MakeTexture(UINT width, UINT height, D3DFORMAT format, const std::vector<uint8_t>& bytes);
  // The bytes of a render-target surface through GetRenderTargetData into a system-memory surface.
  std::vector<uint8_t> ReadTarget(IDirect3DSurface9* target);
  // Draws the quad (x0, y0)-(x1, y1) in target pixels with both coordinate sets running 0..1, as a strip.
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse = 0xFFFFFFFF, D3DCOLOR specular = 0);
  void SetStage(DWORD stage, DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1,
                DWORD alphaArg2);
  // Makes the program's own vertex and pixel shaders from their GLSL texts (kept by the fixture) and sets them.
  void UseOwnShaders(const char* vertexText, const char* pixelText);
  template <class T>
  T* Keep(T* object) {
    held_.push_back(object);
    return object;
  }

  HMODULE module_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  HWND window_ = nullptr;
  std::u16string className_;
  std::vector<IUnknown*> held_;
};
