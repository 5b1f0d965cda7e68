// The vertex formats' table, the input layouts and the vertex batch.
#include "library/graphics/d3d11/d3d11_batch.h"

#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"

// The one vertex batch that Reserve fills and Flush draws; its buffer is mapped between flushes,
// so Cursor points into GPU-visible memory.
D3D11_VERTEX_BATCH D3D11Batch{};
D3D11_INPUT_LAYOUTS D3D11InputLayouts{};
// Raised once for each Draw that Flush issues; nothing here resets it.
int D3D11FrameDrawCalls = 0;

namespace {

constexpr DXGI_FORMAT kF4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr DXGI_FORMAT kF3 = DXGI_FORMAT_R32G32B32_FLOAT;
constexpr DXGI_FORMAT kF2 = DXGI_FORMAT_R32G32_FLOAT;
// Vertex colours use this four-byte format, and the standard layouts switch it to the BGRA order
// in place when the device caps ask for it.
constexpr DXGI_FORMAT kColour = DXGI_FORMAT_R8G8B8A8_UNORM;

// Every element built here reads from input slot 0 as per-vertex data, at the explicit byte offset
// it is given.
constexpr D3D11_INPUT_ELEMENT_DESC E(const char* name, UINT index, DXGI_FORMAT format, UINT offset) {
  return D3D11_INPUT_ELEMENT_DESC{name, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
}
// The null semantic name is the terminator that CountElements stops on, so each list in the format
// table must end with it.
constexpr D3D11_INPUT_ELEMENT_DESC kEnd{nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};

// Position plus two coordinate pairs, 24 bytes a vertex; the count of 3 passed to MakeLayout must
// match this array.
const D3D11_INPUT_ELEMENT_DESC kTransfer[] = {E("POSITION", 0, kF2, 0), E("TEXCOORD", 0, kF2, 8),
                                              E("TEXCOORD", 1, kF2, 16)};
// Position plus eight coordinate pairs at 8-byte steps, 72 bytes a vertex; the count of 9 passed
// below must match.
const D3D11_INPUT_ELEMENT_DESC kTransfer8[] = {
    E("POSITION", 0, kF2, 0),  E("TEXCOORD", 0, kF2, 8),  E("TEXCOORD", 1, kF2, 16),
    E("TEXCOORD", 2, kF2, 24), E("TEXCOORD", 3, kF2, 32), E("TEXCOORD", 4, kF2, 40),
    E("TEXCOORD", 5, kF2, 48), E("TEXCOORD", 6, kF2, 56), E("TEXCOORD", 7, kF2, 64)};

// Walks the list until the first null SemanticName; a list without the kEnd terminator would be
// read past its end.
int CountElements(const D3D11_INPUT_ELEMENT_DESC* elements) {
  int n = 0;
  while (elements[n].SemanticName) ++n;
  return n;
}

// Any failure, including an S_OK with no object, comes back as E_FAIL with *out null, so callers
// only ever see S_OK or E_FAIL.
HRESULT MakeLayout(const D3D11_INPUT_ELEMENT_DESC* elements, int count, const D3D11_SHADER_CODE& code,
                   ID3D11InputLayout** out) {
  *out = nullptr;
  const HRESULT r = D3D11Api_Device_CreateInputLayout(elements, static_cast<UINT>(count), code.code, code.size, out);
  if (r != S_OK) *out = nullptr;
  return r == S_OK && *out ? S_OK : E_FAIL;
}

// Releases through the counted wrapper and nulls the caller's pointer, so a second release of the
// same slot does nothing.
template <class T>
void ReleaseLayout(T*& layout) {
  if (layout) D3D11Api_ReleaseInputLayout(layout);
  layout = nullptr;
}

}  // namespace

// Each entry holds a vertex shader file, a byte size and a terminated element list; the size is
// the sum of the element sizes, e.g. 16 + 4 + 8 = 28 for the second entry. The lists are not const
// because colour formats may be rewritten at layout creation.
D3D11_VERTEX_FORMAT_INFO D3D11VertexFormats[D3D11_VERTEX_FORMAT_COUNT] = {
    {u"Base_VERTEX_NOTEX_2D.vso", 20, {E("POSITION", 0, kF4, 0), E("COLOR", 0, kColour, 16), kEnd}},
    {u"Base_VERTEX2D.vso", 28, {E("POSITION", 0, kF4, 0), E("COLOR", 0, kColour, 16), E("TEXCOORD", 0, kF2, 20), kEnd}},
    {u"Base_VERTEX_BLENDTEX_2D.vso",
     40,
     {E("POSITION", 0, kF4, 0), E("COLOR", 0, kColour, 16), E("COLOR", 1, kColour, 20), E("TEXCOORD", 0, kF2, 24),
      E("TEXCOORD", 1, kF2, 32), kEnd}},
    {u"Base_VERTEX_NOTEX_3D.vso", 16, {E("POSITION", 0, kF3, 0), E("COLOR", 0, kColour, 12), kEnd}},
    {u"Base_VERTEX_3D.vso", 24, {E("POSITION", 0, kF3, 0), E("COLOR", 0, kColour, 12), E("TEXCOORD", 0, kF2, 16), kEnd}},
    {u"Base_VERTEX3D.vso",
     48,
     {E("POSITION", 0, kF3, 0), E("NORMAL", 0, kF3, 12), E("COLOR", 0, kColour, 24), E("COLOR", 1, kColour, 28),
      E("TEXCOORD", 0, kF2, 32), E("TEXCOORD", 1, kF2, 40), kEnd}},
    {u"Base_VERTEX3DSHADER.vso",
     88,
     {E("POSITION", 0, kF3, 0), E("POSITION", 1, kF4, 12), E("NORMAL", 0, kF3, 28), E("TANGENT", 0, kF3, 40),
      E("BINORMAL", 0, kF3, 52), E("COLOR", 0, kColour, 64), E("COLOR", 1, kColour, 68), E("TEXCOORD", 0, kF2, 72),
      E("TEXCOORD", 1, kF2, 80), kEnd}},
};

// Turns the batch's texture kind and dimension into a vertex-format index; a kind outside 0 to 2
// is treated as 1, so kind 5 in 2-D gives D3D11_VERTEX_FORMAT_2D.
int D3D11_BatchFormat(int textureKind, int is3D) {
  static const int k2D[3] = {D3D11_VERTEX_FORMAT_NOTEX_2D, D3D11_VERTEX_FORMAT_2D, D3D11_VERTEX_FORMAT_BLENDTEX_2D};
  static const int k3D[3] = {D3D11_VERTEX_FORMAT_NOTEX_3D, D3D11_VERTEX_FORMAT_3D, D3D11_VERTEX_FORMAT_NOTEX_2D};
  const int kind = textureKind < 0 || textureKind > 2 ? 1 : textureKind;
  return is3D ? k3D[kind] : k2D[kind];
}

// Builds the model layout in place and returns its element count: 6 base elements, plus 2 for
// bump, plus 2 for kind 1 and 4 for kind 2. With bump 1 and kind 2 that is 12 elements, and the
// last weight set starts at 88 + 24 = 112. The out array must hold that many.
int D3D11_ModelLayoutElements(int bump, int kind, D3D11_INPUT_ELEMENT_DESC out[D3D11_MODEL_LAYOUT_MAX_ELEMENTS]) {
  int n = 0;
  out[n++] = E("POSITION", 0, kF3, 0);
  out[n++] = E("NORMAL", 0, kF3, 12);
  out[n++] = E("COLOR", 0, kColour, 24);
  out[n++] = E("COLOR", 1, kColour, 28);
  out[n++] = E("TEXCOORD", 0, kF4, 32);
  out[n++] = E("TEXCOORD", 1, kF4, 48);
  if (bump) {
    out[n++] = E("TANGENT", 0, kF3, 64);
    out[n++] = E("BINORMAL", 0, kF3, 76);
  }
  // Skinning data follows the tangent frame when there is one, 24 bytes later.
  const UINT base = bump ? 88 : 64;
  if (kind == 1 || kind == 2) {
    out[n++] = E("BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, base);
    out[n++] = E("BLENDWEIGHT", 0, kF4, base + 4);
  }
  if (kind == 2) {
    out[n++] = E("BLENDINDICES", 1, DXGI_FORMAT_R8G8B8A8_UINT, base + 20);
    out[n++] = E("BLENDWEIGHT", 1, kF4, base + 24);
  }
  return n;
}

// ---- Input layouts ----

int Graphics_D3D11_InputLayout_Standard_Create() {
  // Whatever exists is released first, so calling this again after a failure or a device change
  // does not leak the earlier layouts.
  Graphics_D3D11_InputLayout_Standard_Release();
  LogWriteTextUTF16LE(u"各種 ID3D11InputLayout の作成.... ");
  for (int f = 0; f < D3D11_VERTEX_FORMAT_COUNT; ++f) {
    D3D11_INPUT_ELEMENT_DESC* elements = D3D11VertexFormats[f].elements;
    const int count = CountElements(elements);
    // The swap only turns RGBA into BGRA, so running it on an already swapped table changes
    // nothing.
    if (GraphicsDeviceCaps.vertexColorBGRA) {
      for (int i = 0; i < count; ++i) {
        if (elements[i].Format == DXGI_FORMAT_R8G8B8A8_UNORM) elements[i].Format = DXGI_FORMAT_B8G8R8A8_UNORM;
      }
    }
    // A failure returns at once; layouts made before it stay until the next Release.
    if (MakeLayout(elements, count, Graphics_D3D11_ShaderCode_BaseVertex(f), &D3D11InputLayouts.StandardInputLayout[f]) != S_OK) {
      LogWriteTextUTF16LE(u"標準描画用の ID3D11InputLayout の作成に失敗\n");
      return -1;
    }
  }
  if (MakeLayout(kTransfer, 3, Graphics_D3D11_ShaderCode_TransferVertex(), &D3D11InputLayouts.TransferInputLayout) != S_OK) {
    LogWriteTextUTF16LE(u"単純転送用の ID3D11InputLayout の作成に失敗\n");
    return -1;
  }
  if (MakeLayout(kTransfer8, 9, Graphics_D3D11_ShaderCode_Transfer8Vertex(), &D3D11InputLayouts.Transfer8InputLayout) != S_OK) {
    LogWriteTextUTF16LE(u"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

// Returns -1 without touching any pointer when there is no device.
int Graphics_D3D11_InputLayout_Standard_Release() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  for (ID3D11InputLayout*& layout : D3D11InputLayouts.StandardInputLayout) {
    // The state cache forgets a layout before it is released, so it never compares against a freed
    // pointer and skips binding a new layout that reuses the address.
    if (D3D11DeviceState.InputLayout == layout) D3D11DeviceState.InputLayout = nullptr;
    ReleaseLayout(layout);
  }
  ReleaseLayout(D3D11InputLayouts.TransferInputLayout);
  ReleaseLayout(D3D11InputLayouts.Transfer8InputLayout);
  return 0;
}

int Graphics_D3D11_InputLayout_Model_Create(int bump, int kind) {
  if (bump < 0 || bump > 1 || kind < 0 || kind > 2) return -1;
  // Six slots, indexed by kind + 3 * bump; bump 1 with kind 2 uses slot 5. A slot already filled
  // is kept.
  ID3D11InputLayout*& layout = D3D11InputLayouts.ModelInputLayout[kind + 3 * bump];
  if (layout) return 0;
  D3D11_INPUT_ELEMENT_DESC elements[D3D11_MODEL_LAYOUT_MAX_ELEMENTS];
  const int count = D3D11_ModelLayoutElements(bump, kind, elements);
  // The model vertex shader is made first; the layout is then checked against that shader's code.
  if (Graphics_D3D11_Shader_EnsureModelVertexShader(bump, kind) < 0) {
    LogWriteTextUTF16LE(u"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  return MakeLayout(elements, count, Graphics_D3D11_ShaderCode_ModelVertex(bump, kind), &layout) == S_OK ? 0 : -1;
}

int Graphics_D3D11_InputLayout_Model_Release() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  for (ID3D11InputLayout*& layout : D3D11InputLayouts.ModelInputLayout) {
    if (D3D11DeviceState.InputLayout == layout) D3D11DeviceState.InputLayout = nullptr;
    ReleaseLayout(layout);
  }
  return 0;
}

// ---- The batch ----

namespace {

// WRITE_DISCARD gives a fresh region each time, so the GPU can still read what was drawn before.
// Cursor goes back to the start of the mapping, or to null when there is no buffer or the map
// failed.
void MapBatch() {
  D3D11_VERTEX_BATCH& b = D3D11Batch;
  if (b.Buffer && !b.Mapped) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api_Context_Map(b.Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK) {
      b.Mapped = static_cast<uint8_t*>(mapped.pData);
    }
  }
  b.Cursor = b.Mapped;
}

}  // namespace

int Graphics_D3D11_Batch_CreateVertexBuffer() {
  LogWriteTextUTF16LE(u"標準描画用の頂点バッファの作成.... ");
  D3D11_BUFFER_DESC desc{};
  // A dynamic buffer with CPU write access is what the discard mapping in MapBatch needs; it is
  // not mapped here but by Reset or Flush.
  desc.ByteWidth = D3D11_BATCH_BYTES;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (D3D11Api_Device_CreateBuffer(&desc, nullptr, &D3D11Batch.Buffer) != S_OK || !D3D11Batch.Buffer) {
    D3D11Batch.Buffer = nullptr;
    LogWriteTextUTF16LE(u"失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int Graphics_D3D11_Batch_ReleaseBuffers() {
  D3D11_VERTEX_BATCH& b = D3D11Batch;
  if (b.Buffer) {
    // The buffer is unmapped before it is released, and the state cache drops its pointer to it.
    if (b.Mapped) D3D11Api_Context_Unmap_ASync(b.Buffer, 0, 0);
    if (D3D11DeviceState.VertexBuffer == b.Buffer) D3D11DeviceState.VertexBuffer = nullptr;
    D3D11Api_ReleaseBuffer(b.Buffer);
  }
  b.Buffer = nullptr;
  b.Mapped = nullptr;
  b.Cursor = nullptr;
  b.Count = 0;
  Graphics_D3D11_CommonVB_Release();
  Graphics_D3D11_CommonIB_Release();
  return 0;
}

// Returns the batch to 2-D, textured, opaque white and triangle lists, then maps the buffer for
// writing.
int Graphics_D3D11_Batch_Reset() {
  D3D11_VERTEX_BATCH& b = D3D11Batch;
  b.Count = 0;
  b.Is3D = 0;
  b.TextureKind = 1;
  b.Colour = 0xFFFFFFFFu;
  b.Discard = 0;
  b.Topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  MapBatch();
  return 0;
}

int Graphics_D3D11_Batch_Flush(int dimension, int asyncFlag) {
  if (asyncFlag) {
    // With the flag set, the work goes through RunHereOrOnMainThread as a FlushRequest, which
    // calls back in with the flag cleared.
    return RunHereOrOnMainThread(true, [dimension] { return Graphics_D3D11_Batch_FlushRequest(dimension); });
  }
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11_VERTEX_BATCH& b = D3D11Batch;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  int result = 0;
  // An empty, discarded or program-ending batch draws nothing, but it still falls through to the
  // reset below.
  if (b.Count > 0 && !GetProgramEndingFlag() && !b.Discard) {
    const int format = D3D11_BatchFormat(b.TextureKind, b.Is3D);
    // The buffer must be unmapped before the pipeline may read it in the draw.
    if (b.Mapped) {
      D3D11Api_Context_Unmap_ASync(b.Buffer, 0, 0);
      b.Mapped = nullptr;
    }
    if (b.Topology != S.Topology) Graphics_D3D11_StateCache_SetPrimitiveTopology(b.Topology);
    if (D3D11InputLayouts.StandardInputLayout[format] != S.InputLayout) {
      Graphics_D3D11_StateCache_SetInputLayout(D3D11InputLayouts.StandardInputLayout[format]);
    }
    bool draw = true;
    // Every format but the lit 3-D one takes its base vertex shader and drops any geometry shader;
    // the lit one relies on Normal3DDraw_Setup, which may refuse.
    if (format != D3D11_VERTEX_FORMAT_3D_LIT) {
      ID3D11VertexShader* shader = Graphics_D3D11_Shader_BaseVertexShader(format);
      if (shader != S.VertexShader) Graphics_D3D11_StateCache_SetVertexShader(shader, 1);
      if (S.GeometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
    } else if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) {
      draw = false;
      result = -1;
    }
    // A pixel shader that could not be made leaves none chosen: the draw is refused rather than made with
    // whatever was bound before.
    if (draw && (!S.PixelShader || !S.VertexShader)) {
      draw = false;
      result = -1;
    }
    if (draw) {
      const uint32_t stride = static_cast<uint32_t>(D3D11_VERTEX_STRIDES[format]);
      if (S.VertexBuffer != b.Buffer || S.VertexStride != stride) {
        Graphics_D3D11_StateCache_SetVertexBuffer(b.Buffer, stride);
      }
      // Pending state objects are applied before Draw so that the batch is drawn under the current
      // blend and depth settings.
      Graphics_D3D11_StateCache_ApplyStateObjects();
      // Each map discards the old contents, so the vertices always start at index 0.
      D3D11Api_Context_Draw(static_cast<UINT>(b.Count), 0);
      ++D3D11FrameDrawCalls;
    }
  }
  // The batch starts again even when the 3-D set-up failed, so that its vertices are not drawn later under
  // other state.
  b.Count = 0;
  // A negative dimension keeps the current one; Reserve passes 0, which returns the batch to 2-D.
  if (dimension >= 0) b.Is3D = dimension;
  MapBatch();
  return result;
}

int Graphics_D3D11_Batch_FlushRequest(int dimension) { return Graphics_D3D11_Batch_Flush(dimension, 0); }

// Hands out room for vertexCount vertices of the current format, or null. Because of the >= tests
// a batch never fills its last vertex: with capacity 100 and Count 60, a request for 40 flushes
// first.
uint8_t* Graphics_D3D11_Batch_Reserve(int vertexCount, int topology) {
  D3D11_VERTEX_BATCH& b = D3D11Batch;
  const int format = D3D11_BatchFormat(b.TextureKind, b.Is3D);
  const int capacity = D3D11_BATCH_CAPACITIES[format];
  // More vertices than the buffer holds even when empty would run past its end.
  if (vertexCount <= 0 || vertexCount >= capacity) return nullptr;
  // A 3-D batch, a topology change or a full buffer flushes the old vertices; only then is the new
  // topology stored, so they are drawn under the old one.
  if (b.Is3D || b.Topology != topology || b.Count + vertexCount >= capacity) {
    Graphics_D3D11_Batch_Flush(0, 0);
    b.Topology = topology;
  }
  // After a failed map there is nowhere to write: map again, else the draw is dropped.
  if (!b.Cursor) {
    Graphics_D3D11_Batch_Flush(0, 0);
    b.Topology = topology;
    if (!b.Cursor) return nullptr;
  }
  uint8_t* place = b.Cursor;
  // The stride is looked up again because the flush may have switched Is3D.
  b.Cursor += static_cast<size_t>(vertexCount) * D3D11_VERTEX_STRIDES[D3D11_BatchFormat(b.TextureKind, b.Is3D)];
  b.Count += vertexCount;
  return place;
}

// Packs the draw brightness, given as 0xRRGGBB, and the alpha into one vertex colour. Alpha is the
// low byte of blendParam when a blend mode or paramAsAlpha is set, else 255. Brightness 0x102030
// gives 0xFF102030 for BGRA devices and 0xFF302010 otherwise; on a little-endian machine the
// latter is stored as R, G, B, A bytes.
uint32_t Graphics_D3D11_PackDrawColour() {
  const DRAW_SETTINGS& s = DrawSettings;
  const uint32_t alpha = (s.blendMode != 0 || s.paramAsAlpha) ? static_cast<uint32_t>(s.blendParam) & 0xFF : 255;
  const uint32_t red = (static_cast<uint32_t>(s.bright) >> 16) & 0xFF;
  const uint32_t green = (static_cast<uint32_t>(s.bright) >> 8) & 0xFF;
  const uint32_t blue = static_cast<uint32_t>(s.bright) & 0xFF;
  if (GraphicsDeviceCaps.vertexColorBGRA) return alpha << 24 | red << 16 | green << 8 | blue;
  return alpha << 24 | blue << 16 | green << 8 | red;
}
