// The stretch-rect objects and the transfer draw.
#include "library/graphics/d3d11/d3d11_stretch_rect.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"

#include <cfloat>
#include <cstring>

// Zero-initialised, so every object pointer starts null; Make then creates each one on the first
// setup.
D3D11_STRETCH_RECT_OBJECTS D3D11StretchRectObjects{};

namespace {

// Short alias for the shared object set, used throughout this file.
D3D11_STRETCH_RECT_OBJECTS& O = D3D11StretchRectObjects;

// Sets every render-target slot alike: blending on, the same source and destination factors for
// colour and for alpha, added together, and write mask 15 so all four channels are written. With
// ONE/ZERO the result is the source unchanged, so the copy blend equals blending off.
D3D11_BLEND_DESC TransferBlend(D3D11_BLEND source, D3D11_BLEND destination) {
  D3D11_BLEND_DESC desc{};
  for (D3D11_RENDER_TARGET_BLEND_DESC& rt : desc.RenderTarget) {
    rt = D3D11_RENDER_TARGET_BLEND_DESC{1, source, destination, D3D11_BLEND_OP_ADD, source, destination,
                                        D3D11_BLEND_OP_ADD, 15};
  }
  return desc;
}

// Minimum and maximum LOD are left unbounded, so the sampler never restricts which mip level the
// shader may read.
D3D11_SAMPLER_DESC TransferSampler(D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address) {
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = filter;
  desc.AddressU = desc.AddressV = desc.AddressW = address;
  desc.MipLODBias = 0.0f;
  desc.MaxAnisotropy = 16;
  desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
  desc.MinLOD = -FLT_MAX;
  desc.MaxLOD = FLT_MAX;
  return desc;
}

// Idempotent: an object that already exists is kept and counts as success, so setup may run again
// and only creates what is still missing. On failure the pointer is forced back to null and the
// given text is logged.
template <class T, class Desc, class Create>
bool Make(T*& object, const Desc& desc, Create create, const char16_t* failure) {
  if (object) return true;
  if (create(&desc, &object) != S_OK || !object) {
    object = nullptr;
    LogWriteTextUTF16LE(failure);
    return false;
  }
  return true;
}

// Releases only a non-null object and always nulls the pointer, so calling it twice, or after a
// setup that stopped part way, is harmless.
template <class T, class Release>
void Drop(T*& object, Release release) {
  if (object) release(object);
  object = nullptr;
}

// A null texture yields an all-zero description, so its width and height read as 0; the coordinate
// lambdas and ratio below guard against that zero.
D3D11_TEXTURE2D_DESC DescOf(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC desc{};
  if (texture) D3D11Api_Texture2D_GetDesc(texture, &desc);
  return desc;
}

// A null rectangle means the whole texture, for example {0, 0, 640, 480} for a 640x480
// description.
RECT Whole(const RECT* rect, const D3D11_TEXTURE2D_DESC& desc) {
  return rect ? *rect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

}  // namespace

// The objects are created in order, and creation stops at the first failure. Objects made before
// that failure stay alive until Release.
int Graphics_D3D11_Texture_StretchRectSetup() {
  LogWriteTextUTF16LE(u"画像の単純転送処理の初期化... ");
  D3D11_RASTERIZER_DESC rasterizer{};
  rasterizer.FillMode = D3D11_FILL_SOLID;
  // With back-face culling on, the strip's winding matters. A rectangle whose left and right, or
  // top and bottom, are swapped reverses the winding and the quad is culled. Free vertices must
  // keep the same top-left, top-right, bottom-left, bottom-right order.
  rasterizer.CullMode = D3D11_CULL_BACK;
  rasterizer.DepthClipEnable = 1;
  D3D11_DEPTH_STENCIL_DESC depth{};
  // Depth testing and depth writes are off and stencil is disabled, so the quad always covers its
  // rectangle whatever depth buffer is bound.
  depth.DepthEnable = 0;
  depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
  depth.StencilEnable = 0;
  depth.StencilReadMask = depth.StencilWriteMask = 255;
  depth.FrontFace = depth.BackFace = D3D11_DEPTH_STENCILOP_DESC{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                                 D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  // The point and linear samplers clamp every time they are made.
  if (!Make(O.TransferBlendCopy, TransferBlend(D3D11_BLEND_ONE, D3D11_BLEND_ZERO), D3D11Api_Device_CreateBlendState,
            u"単純転送用の ID3D11BlendState の作成に失敗しました\n") ||
      !Make(O.TransferBlendAlpha, TransferBlend(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA),
            D3D11Api_Device_CreateBlendState, u"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n") ||
      !Make(O.TransferSamplerPoint, TransferSampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP),
            D3D11Api_Device_CreateSamplerState,
            u"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n") ||
      !Make(O.TransferSamplerLinear, TransferSampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP),
            D3D11Api_Device_CreateSamplerState,
            u"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n") ||
      !Make(O.TransferSamplerPointWrap, TransferSampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP),
            D3D11Api_Device_CreateSamplerState,
            u"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n") ||
      !Make(O.TransferRasterizer, rasterizer, D3D11Api_Device_CreateRasterizerState,
            u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n") ||
      !Make(O.TransferDepthStencil, depth, D3D11Api_Device_CreateDepthStencilState,
            u"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n")) {
    // The failing Make has already logged its own message, so the success text is never written.
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

// The order does not matter, since each Drop is independent and null-tolerant.
int Graphics_D3D11_Texture_StretchRectRelease() {
  Drop(O.TransferSamplerPoint, D3D11Api_ReleaseSamplerState);
  Drop(O.TransferSamplerLinear, D3D11Api_ReleaseSamplerState);
  Drop(O.TransferSamplerPointWrap, D3D11Api_ReleaseSamplerState);
  Drop(O.TransferRasterizer, D3D11Api_ReleaseRasterizerState);
  Drop(O.TransferDepthStencil, D3D11Api_ReleaseDepthStencilState);
  Drop(O.TransferBlendCopy, D3D11Api_ReleaseBlendState);
  Drop(O.TransferBlendAlpha, D3D11Api_ReleaseBlendState);
  return 0;
}

int Graphics_D3D11_Texture_StretchRect(ID3D11Texture2D* source, ID3D11ShaderResourceView* sourceView,
                                       const RECT* sourceRect, ID3D11Texture2D* destination,
                                       ID3D11RenderTargetView* destinationView, const RECT* destinationRect,
                                       int linearFilter, int alphaBlend, ID3D11VertexShader* vertexShader,
                                       ID3D11PixelShader* pixelShader, ID3D11Texture2D* second,
                                       ID3D11ShaderResourceView* secondView, const RECT* secondRect,
                                       const float* freeVertices, ID3D11Texture2D* third,
                                       ID3D11ShaderResourceView* thirdView, int thirdWrap) {
  // Batched vertices are drawn first so they reach the target before this quad, and before the
  // state changes below.
  Graphics_FlushPendingVertices();
  const D3D11_TEXTURE2D_DESC sourceDesc = DescOf(source), destinationDesc = DescOf(destination),
                             secondDesc = DescOf(second);
  const float dw = static_cast<float>(destinationDesc.Width), dh = static_cast<float>(destinationDesc.Height);
  // Maps destination pixels to clip space. With dw = 800, px = 200 gives 2*200/800 - 1 = -0.5. y
  // is flipped, so py = 0 gives +1 at the top. A zero-size destination collapses to the corner.
  const auto x = [&](float px) { return dw > 0.0f ? 2.0f * px / dw - 1.0f : -1.0f; };
  const auto y = [&](float py) { return dh > 0.0f ? -(2.0f * py / dh - 1.0f) : 1.0f; };

  // Four vertices in strip order top-left, top-right, bottom-left, bottom-right.
  float vertices[4 * 18] = {};
  const bool free = freeVertices != nullptr;
  // A free vertex is 18 floats (x, y, then 8 u,v pairs), which is 72 bytes. A rectangle vertex is
  // 6 floats (x, y, u0, v0, u1, v1), which is 24 bytes.
  const uint32_t stride = free ? 72 : 24;
  if (free) {
    for (int v = 0; v < 4; ++v) {
      const float* in = freeVertices + v * D3D11_STRETCH_FREE_VERTEX_FLOATS;
      float* out = vertices + v * 18;
      out[0] = x(in[0]);
      out[1] = y(in[1]);
      // Input floats 2 to 4 are skipped. The sixteen floats from index 5 are the eight coordinate
      // pairs, copied as they are.
      std::memcpy(out + 2, in + 5, 16 * sizeof(float));
    }
  } else {
    const RECT d = Whole(destinationRect, destinationDesc), s = Whole(sourceRect, sourceDesc);
    const RECT t = Whole(secondRect, secondDesc);
    const float sw = static_cast<float>(sourceDesc.Width), sh = static_cast<float>(sourceDesc.Height);
    const float tw = static_cast<float>(secondDesc.Width), th = static_cast<float>(secondDesc.Height);
    // Turns a texel edge into a 0..1 coordinate. For example, left 64 of a 256-wide source gives
    // 0.25. A zero size gives 0 rather than dividing by zero.
    const auto ratio = [](LONG v, float size) { return size > 0.0f ? static_cast<float>(v) / size : 0.0f; };
    // Corner tables in strip order, so index v picks the same corner of the destination, source
    // and second rectangles.
    const LONG px[4] = {d.left, d.right, d.left, d.right}, py[4] = {d.top, d.top, d.bottom, d.bottom};
    const LONG su[4] = {s.left, s.right, s.left, s.right}, sv[4] = {s.top, s.top, s.bottom, s.bottom};
    const LONG tu[4] = {t.left, t.right, t.left, t.right}, tv[4] = {t.top, t.top, t.bottom, t.bottom};
    for (int v = 0; v < 4; ++v) {
      float* out = vertices + v * 6;
      out[0] = x(static_cast<float>(px[v]));
      out[1] = y(static_cast<float>(py[v]));
      out[2] = ratio(su[v], sw);
      out[3] = ratio(sv[v], sh);
      // Without a second texture, coordinate set 1 is zero.
      out[4] = second ? ratio(tu[v], tw) : 0.0f;
      out[5] = second ? ratio(tv[v], th) : 0.0f;
    }
  }
  // 96 bytes for a rectangle quad, 288 for free vertices.
  const uint32_t bytes = 4 * stride;
  // If the shared vertex buffer cannot hold the quad, or if mapping fails below, nothing is drawn
  // and 0 is still returned.
  if (Graphics_D3D11_CommonVB_Reserve(bytes) != 0 || !D3D11Buffers.CommonVertexBuffer) return 0;
  ID3D11Buffer* buffer = D3D11Buffers.CommonVertexBuffer;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // WRITE_DISCARD gives fresh memory, so earlier draws still reading this shared buffer are not
  // disturbed.
  if (D3D11Api_Context_Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK || !mapped.pData) return 0;
  std::memcpy(mapped.pData, vertices, bytes);
  D3D11Api_Context_Unmap_ASync(buffer, 0, 0);

  // The device is set directly; the shadow is not told.
  D3D11Api_Context_OMSetRenderTargets(1, &destinationView, nullptr);
  ID3D11ShaderResourceView* views[3] = {sourceView, secondView, thirdView};
  // The count follows the highest texture supplied: a third texture binds three slots even when
  // the second is null.
  const UINT viewCount = third ? 3 : second ? 2 : 1;
  D3D11Api_Context_PSSetShaderResources(0, viewCount, views);
  // The viewport covers the whole destination texture, because x and y above are already relative
  // to its full size.
  const D3D11_VIEWPORT viewport{0.0f, 0.0f, dw, dh, 0.0f, 1.0f};
  D3D11Api_Context_RSSetViewports(1, &viewport);
  ID3D11SamplerState* filtered = linearFilter ? O.TransferSamplerLinear : O.TransferSamplerPoint;
  // Slots 0 and 1 share the chosen filter. Slot 2 can instead use point sampling with wrapping.
  ID3D11SamplerState* samplers[3] = {filtered, filtered, thirdWrap ? O.TransferSamplerPointWrap : filtered};
  const UINT samplerCount = third ? 3 : second ? 2 : 1;
  D3D11Api_Context_PSSetSamplers(0, samplerCount, samplers);
  D3D11Api_Context_RSSetState(O.TransferRasterizer);
  D3D11Api_Context_OMSetDepthStencilState(O.TransferDepthStencil, 0);
  const float zero[4] = {0, 0, 0, 0};
  // None of these blend factors uses the blend-factor colour, so zero is passed; the all-ones mask
  // keeps every sample.
  D3D11Api_Context_OMSetBlendState(alphaBlend ? O.TransferBlendAlpha : O.TransferBlendCopy, zero, 0xFFFFFFFFu);
  D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  D3D11Api_Context_IASetInputLayout(free ? D3D11InputLayouts.Transfer8InputLayout : D3D11InputLayouts.TransferInputLayout);
  D3D11Api_Context_PSSetShader(pixelShader ? pixelShader : D3D11Shaders.TransferPixelShader, nullptr, 0);
  ID3D11VertexShader* vs = vertexShader              ? vertexShader
                           : free                    ? D3D11Shaders.Transfer8VertexShader
                                                     : D3D11Shaders.TransferVertexShader;
  D3D11Api_Context_VSSetShader(vs, nullptr, 0);
  const UINT offset = 0;
  D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  D3D11Api_Context_Draw(4, 0);
  // Counted like any other draw in the frame's statistics.
  ++D3D11FrameDrawCalls;

  // Everything back as the shadow says.
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // Each piece of state changed above is put back from the shadow, including the vertex buffer and
  // stride the batch expects. Only the sampler and resource slots this call overwrote are
  // restored, using the same counts.
  ID3D11Buffer* shadowBuffer = S.VertexBuffer;
  const UINT shadowStride = S.VertexStride;
  D3D11Api_Context_IASetVertexBuffers(0, 1, &shadowBuffer, &shadowStride, &offset);
  D3D11Api_Context_VSSetShader(S.VertexShader, nullptr, 0);
  D3D11Api_Context_PSSetShader(S.PixelShader, nullptr, 0);
  D3D11Api_Context_IASetInputLayout(S.InputLayout);
  D3D11Api_Context_IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(S.Topology));
  D3D11Api_Context_OMSetBlendState(S.Blend, zero, 0xFFFFFFFFu);
  D3D11Api_Context_OMSetDepthStencilState(S.DepthStencil, 0);
  D3D11Api_Context_RSSetState(S.Rasterizer);
  D3D11Api_Context_PSSetSamplers(0, samplerCount, S.Sampler);
  // The render targets are re-applied through the state cache rather than from a single shadow
  // view, because the cache may hold several targets.
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  D3D11Api_Context_RSSetViewports(1, &S.Viewport);
  D3D11Api_Context_PSSetShaderResources(0, viewCount, S.PSResource);
  return 0;
}
