// Constant buffers with system copies, the grow-only common buffers and the screen's depth buffer.
#include "library/graphics/d3d11/d3d11_buffers.h"

#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <cstring>

D3D11_BUFFER_STATE D3D11Buffers{};

namespace {

// B is a short alias for the file's single buffer state. Every function below reads and writes the
// global through it.
D3D11_BUFFER_STATE& B = D3D11Buffers;

// The lock is a function-local static built on first call. The comma expression runs
// SectionLockInitialize exactly once, before any guard enters it.
LOCK_RECORD* ListLock() {
  static LOCK_RECORD lock;
  static const bool ready = (SectionLockInitialize(&lock), true);
  (void)ready;
  return &lock;
}

// The guard holds the constant-buffer list lock for its scope, and it is non-copyable so the lock
// is left once. Delete takes it only after its null check.
struct ListGuard {
  ListGuard() { SectionLockEnterLiteral(ListLock(), __FILE__, __LINE__); }
  ~ListGuard() { SectionLockLeave(ListLock()); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
};

// Creates a dynamic, CPU-writable buffer of at least need bytes in place of the old one (unbound from its
// shadow first). -1, logged, when it cannot be made; the size is then 0.
int Grow(ID3D11Buffer*& buffer, uint32_t& size, uint32_t need, bool vertex) {
  // Buffers only grow: one that is already large enough is kept. With no buffer, even a need of 0
  // creates one.
  if (size >= need && buffer) return 0;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  if (buffer) {
    // The shadow forgets a binding to the buffer being replaced, so the next SetVertexBuffer or
    // IASetIndexBuffer compares unequal and is sent.
    if (vertex && S.VertexBuffer == buffer) {
      S.VertexBuffer = nullptr;
      S.VertexStride = 0;
    }
    if (!vertex && S.IndexBuffer == buffer) {
      S.IndexBuffer = nullptr;
      S.IndexFormat = DXGI_FORMAT_R16_UINT;
    }
    D3D11Api_ReleaseBuffer(buffer);
    buffer = nullptr;
  }
  // The size is zeroed before the attempt, so a failed creation leaves size 0 and the next reserve
  // tries again.
  size = 0;
  const uint32_t bytes = D3D11_CommonBufferSize(need);
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = vertex ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (D3D11Api_Device_CreateBuffer(&desc, nullptr, &buffer) != S_OK || !buffer) {
    buffer = nullptr;
    LogWriteFormatUTF16LE(vertex ? u"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )"
                                 : u"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )",
                          static_cast<int>(bytes));
    return -1;
  }
  size = bytes;
  return 0;
}

// Copies bytes into a dynamic buffer through a discarding map; false when the map fails.
bool Fill(ID3D11Buffer* buffer, const void* data, size_t bytes) {
  // WRITE_DISCARD gives fresh memory, so nothing from an earlier draw survives. Each draw writes
  // its data from offset 0, and that is where Draw reads it.
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Context_Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK || !mapped.pData) return false;
  std::memcpy(mapped.pData, data, bytes);
  D3D11Api_Context_Unmap_ASync(buffer, 0, 0);
  return true;
}

// Steps 3 to 8 shared by both draws, after the buffers are filled: topology, layout, base shader, vertex
// buffer, state objects. -1 when the 3-D set-up fails.
int BindForDraw(int format, int topology, int baseShader, bool clearGeometry) {
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // Force re-sends the topology even when the shadow already matches.
  if (S.Topology != topology || D3D11DrawState.Force) {
    S.Topology = topology;
    D3D11Api_Context_IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
  }
  ID3D11InputLayout* layout = D3D11InputLayouts.StandardInputLayout[format];
  if (S.InputLayout != layout) {
    S.InputLayout = layout;
    D3D11Api_Context_IASetInputLayout(layout);
    // A new input layout marks the settings changed so later state is re-checked.
    D3D11DrawState.SettingsChanged = 1;
  }
  if (baseShader) {
    // Formats other than the lit 3-D one bind the library's base vertex shader for that format.
    // The indexed path also clears any geometry shader. The lit format goes through the normal 3-D
    // set-up instead, and its failure fails the draw.
    if (format != D3D11_VERTEX_FORMAT_3D_LIT) {
      ID3D11VertexShader* shader = Graphics_D3D11_Shader_BaseVertexShader(format);
      if (S.VertexShader != shader) Graphics_D3D11_StateCache_SetVertexShader(shader, 1);
      if (clearGeometry && S.GeometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
    } else if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) {
      return -1;
    }
  }
  Graphics_D3D11_StateCache_SetVertexBuffer(B.CommonVertexBuffer, D3D11_VERTEX_STRIDES[format]);
  return 0;
}

bool ValidFormat(int format) { return format >= 0 && format < D3D11_VERTEX_FORMAT_COUNT; }

}  // namespace

// The function marks the buffer dirty before handing out its system copy, so whatever the caller
// writes goes up at the next Upload. It returns null for an index out of range or a set that was
// not created.
float* D3D11_LibraryConstants(int which) {
  if (which < 0 || which >= D3D11_CONSTANTS_COUNT || !B.library[which]) return nullptr;
  B.library[which]->Dirty = 1;
  return reinterpret_cast<float*>(B.library[which]->SystemCopy);
}

// The size adds 16384 bytes of headroom and rounds up to 16. Example: need 100 gives
// (100+16399)/16 = 1031, times 16 is 16496 bytes.
uint32_t D3D11_CommonBufferSize(uint32_t need) { return (need + 16399u) / 16u * 16u; }

int D3D11_IndexSize(DXGI_FORMAT format) {
  // Formats other than 32- and 16-bit unsigned give size 0, so no index bytes are reserved or
  // filled for them.
  return format == DXGI_FORMAT_R32_UINT ? 4 : format == DXGI_FORMAT_R16_UINT ? 2 : 0;
}

// ---- Constant buffers ----

D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(uint32_t size, int asyncFlag) {
  ListGuard guard;
  // Direct3D 11 requires constant buffer widths to be multiples of 16.
  if (size % 16 != 0) {
    LogWriteTextUTF16LE(u"定数バッファのサイズは１６の倍数である必要があります\n");
    return nullptr;
  }
  // One zeroed allocation holds the record followed directly by size bytes of system copy. Freeing
  // the record frees both.
  auto* record = static_cast<D3D11_CONSTANT_BUFFER*>(
      TrackedAllocZero(sizeof(D3D11_CONSTANT_BUFFER) + size, "ZuDivirevoV3I11", __LINE__));
  if (!record) {
    LogWriteTextUTF16LE(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = size;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  if (D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &record->Buffer, asyncFlag) != S_OK || !record->Buffer) {
    LogWriteTextUTF16LE(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
    // On failure, any object the device did return is released, and the record is freed, so
    // nothing joins the list.
    if (record->Buffer) D3D11Api_ReleaseBuffer_ASync(record->Buffer, asyncFlag);
    TrackedFree(record);
    return nullptr;
  }
  record->Size = size;
  record->SystemCopy = reinterpret_cast<uint8_t*>(record + 1);
  record->Dirty = 0;
  record->Prev = nullptr;
  // New buffers are pushed at the head of the doubly linked list under the lock.
  record->Next = B.listHead;
  if (B.listHead) B.listHead->Prev = record;
  B.listHead = record;
  ++B.listCount;
  return record;
}

int Graphics_D3D11_ConstantBuffer_Delete(D3D11_CONSTANT_BUFFER* buffer) {
  if (!buffer) return 0;
  ListGuard guard;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // The device keeps its binding; the shadow forgets it so that the next bind to that slot is sent.
  for (int i = 0; i < D3D11_CONSTANT_BUFFER_SLOTS; ++i) {
    if (S.VSConstantBuffer[i] == buffer->Buffer) S.VSConstantBuffer[i] = nullptr;
    if (S.PSConstantBuffer[i] == buffer->Buffer) S.PSConstantBuffer[i] = nullptr;
  }
  if (buffer->Buffer) D3D11Api_ReleaseBuffer(buffer->Buffer);
  // The record is unlinked from both neighbours and the head before it is freed, so the list never
  // points to freed memory.
  if (buffer->Prev) buffer->Prev->Next = buffer->Next;
  if (buffer->Next) buffer->Next->Prev = buffer->Prev;
  if (B.listHead == buffer) B.listHead = buffer->Next;
  --B.listCount;
  TrackedFree(buffer);
  return 0;
}

int Graphics_D3D11_ConstantBuffer_Upload(D3D11_CONSTANT_BUFFER* buffer) {
  if (!buffer || !buffer->Dirty) return 0;
  // The whole buffer is replaced from the system copy in one UpdateSubresource, since DEFAULT
  // usage buffers are not mapped.
  D3D11Api_Context_UpdateSubresource(buffer->Buffer, 0, nullptr, buffer->SystemCopy, 0, 0);
  buffer->Dirty = 0;
  return 0;
}

// The set is built all or nothing: the first failure deletes the buffers already made and returns
// -1.
int Graphics_D3D11_ConstantBuffer_CreateLibrarySet() {
  LogWriteTextUTF16LE(u"各種シェーダー用定数バッファの作成.... ");
  for (int i = 0; i < D3D11_CONSTANTS_COUNT; ++i) {
    B.library[i] = Graphics_D3D11_ConstantBuffer_Create(D3D11_LIBRARY_CONSTANT_SIZES[i], 0);
    if (!B.library[i]) {
      LogWriteTextUTF16LE(u"失敗\n");
      Graphics_D3D11_ConstantBuffer_DeleteLibrarySet();
      return -1;
    }
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int Graphics_D3D11_ConstantBuffer_DeleteLibrarySet() {
  // Entries never made are already null and are skipped. Every entry ends null, so a later create
  // starts clean.
  for (D3D11_CONSTANT_BUFFER*& buffer : B.library) {
    if (buffer) Graphics_D3D11_ConstantBuffer_Delete(buffer);
    buffer = nullptr;
  }
  return 0;
}

// ---- Common buffers ----

int Graphics_D3D11_CommonVB_Reserve(uint32_t bytes) {
  return Grow(B.CommonVertexBuffer, B.CommonVertexBufferSize, bytes, true);
}
int Graphics_D3D11_CommonIB_Reserve(uint32_t bytes) {
  return Grow(B.CommonIndexBuffer, B.CommonIndexBufferSize, bytes, false);
}

// Release clears the shadow's binding first so a later buffer at the same address is not mistaken
// for bound.
int Graphics_D3D11_CommonVB_Release() {
  if (B.CommonVertexBuffer) {
    if (D3D11DeviceState.VertexBuffer == B.CommonVertexBuffer) {
      D3D11DeviceState.VertexBuffer = nullptr;
      D3D11DeviceState.VertexStride = 0;
    }
    D3D11Api_ReleaseBuffer(B.CommonVertexBuffer);
  }
  B.CommonVertexBuffer = nullptr;
  B.CommonVertexBufferSize = 0;
  return 0;
}

int Graphics_D3D11_CommonIB_Release() {
  if (B.CommonIndexBuffer) {
    if (D3D11DeviceState.IndexBuffer == B.CommonIndexBuffer) {
      D3D11DeviceState.IndexBuffer = nullptr;
      D3D11DeviceState.IndexFormat = DXGI_FORMAT_R16_UINT;
    }
    D3D11Api_ReleaseBuffer(B.CommonIndexBuffer);
  }
  B.CommonIndexBuffer = nullptr;
  B.CommonIndexBufferSize = 0;
  return 0;
}

int Graphics_D3D11_CommonVB_Draw(int format, int topology, const void* vertices, int vertexCount, int baseShader) {
  // A count of 0 is allowed with null data: the buffer is still reserved, nothing is copied and
  // Draw gets 0.
  if (!D3D11Api_IsDeviceCreated() || !ValidFormat(format) || vertexCount < 0 || (vertexCount > 0 && !vertices)) {
    return -1;
  }
  const size_t bytes = static_cast<size_t>(vertexCount) * D3D11_VERTEX_STRIDES[format];
  // A buffer that could not grow holds less than the vertices: the draw is skipped, not overrun.
  if (bytes > 0xFFFF0000u || Graphics_D3D11_CommonVB_Reserve(static_cast<uint32_t>(bytes)) < 0) return -1;
  if (bytes > 0 && !Fill(B.CommonVertexBuffer, vertices, bytes)) return -1;
  if (BindForDraw(format, topology, baseShader, false) < 0) return -1;
  // State objects are applied after the shaders and buffers are bound, so the draw sees the full
  // current state.
  Graphics_D3D11_StateCache_ApplyStateObjects();
  D3D11Api_Context_Draw(static_cast<UINT>(vertexCount), 0);
  ++D3D11FrameDrawCalls;
  return 0;
}

int Graphics_D3D11_CommonVB_DrawIndexed(int format, int topology, const void* vertices, int vertexCount,
                                        const void* indices, int indexCount, DXGI_FORMAT indexFormat,
                                        int baseShader) {
  if (!D3D11Api_IsDeviceCreated() || !ValidFormat(format) || vertexCount < 0 || indexCount < 0 ||
      (vertexCount > 0 && !vertices) || (indexCount > 0 && !indices)) {
    return -1;
  }
  const size_t vertexBytes = static_cast<size_t>(vertexCount) * D3D11_VERTEX_STRIDES[format];
  const size_t indexBytes = static_cast<size_t>(indexCount) * D3D11_IndexSize(indexFormat);
  // Both sizes are capped before either buffer grows, so an oversized index list leaves the vertex
  // buffer untouched.
  if (vertexBytes > 0xFFFF0000u || indexBytes > 0xFFFF0000u) return -1;
  if (Graphics_D3D11_CommonVB_Reserve(static_cast<uint32_t>(vertexBytes)) < 0) return -1;
  if (Graphics_D3D11_CommonIB_Reserve(static_cast<uint32_t>(indexBytes)) < 0) return -1;
  if (vertexBytes > 0 && !Fill(B.CommonVertexBuffer, vertices, vertexBytes)) return -1;
  if (indexBytes > 0 && !Fill(B.CommonIndexBuffer, indices, indexBytes)) return -1;
  if (BindForDraw(format, topology, baseShader, true) < 0) return -1;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // The index buffer is re-sent only when the buffer or its format differs from the shadow.
  if (S.IndexBuffer != B.CommonIndexBuffer || S.IndexFormat != indexFormat) {
    S.IndexBuffer = B.CommonIndexBuffer;
    S.IndexFormat = indexFormat;
    D3D11Api_Context_IASetIndexBuffer(B.CommonIndexBuffer, indexFormat, 0);
  }
  Graphics_D3D11_StateCache_ApplyStateObjects();
  D3D11Api_Context_DrawIndexed(static_cast<UINT>(indexCount), 0, 0);
  ++D3D11FrameDrawCalls;
  return 0;
}

// ---- Depth buffer ----

int Graphics_D3D11_DepthBuffer_Release() {
  // The state cache's depth entries are cleared only when the screen's own view is the one bound.
  // A shadow map's depth bound there stays recorded.
  if (D3D11DeviceState.DepthView == B.DepthBufferView) {
    D3D11DeviceState.DepthView = nullptr;
    D3D11DeviceState.DepthTexture = nullptr;
    D3D11DeviceState.DepthTextureDesc = D3D11_TEXTURE2D_DESC{};
  }
  if (B.DepthBufferView) D3D11Api_ReleaseDepthStencilView(B.DepthBufferView);
  if (B.DepthBufferTexture) D3D11Api_ReleaseTexture2D(B.DepthBufferTexture);
  B.DepthBufferView = nullptr;
  B.DepthBufferTexture = nullptr;
  return 0;
}

int Graphics_D3D11_DepthBuffer_Create() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  Graphics_D3D11_DepthBuffer_Release();
  LogWriteTextUTF16LE(u"深度バッファを作成します.... ");
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  int row = 0;
  // Without an explicit choice, 16 bits are recorded and row 0 is used. Bit counts other than 24
  // or 32 also fall to row 0.
  if (B.depthBitsChosen) {
    row = B.DepthBufferBits == 24 ? 1 : B.DepthBufferBits == 32 ? 2 : 0;
  } else {
    B.DepthBufferBits = 16;
  }
  // Texture, shader-resource and view formats of 16, 24 and 32 bits.
  static const DXGI_FORMAT kRows[3][3] = {
      {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_D16_UNORM},
      {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT},
      {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT}};
  // A row the device cannot use falls back to the row above it.
  while (row > 0) {
    // Each row's view format (column 2) is checked for depth-stencil support. Example: 32
    // unsupported falls to 24, then to 16. Row 0 is never checked.
    UINT support = 0;
    if (D3D11Api_Device_CheckFormatSupport(kRows[row][2], &support) == S_OK &&
        (support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL)) {
      break;
    }
    --row;
  }
  // The screen has no multisampled depth in this system: one sample, quality 0.
  const UINT samples = 1, quality = 0;
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = kRows[row][0];
  desc.SampleDesc.Count = samples;
  desc.SampleDesc.Quality = quality;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &B.DepthBufferTexture) != S_OK || !B.DepthBufferTexture) {
    B.DepthBufferTexture = nullptr;
    LogWriteTextUTF16LE(u"深度バッファ用 Texture2D の作成に失敗しました\n");
    return -1;
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = kRows[row][2];
  // samples is always 1 here, so the view is always the plain 2-D kind.
  view.ViewDimension = samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipSlice = 0;
  if (D3D11Api_Device_CreateDepthStencilView(B.DepthBufferTexture, &view, &B.DepthBufferView) != S_OK ||
      !B.DepthBufferView) {
    B.DepthBufferView = nullptr;
    D3D11Api_ReleaseTexture2D(B.DepthBufferTexture);
    B.DepthBufferTexture = nullptr;
    LogWriteTextUTF16LE(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
    return -1;
  }
  // The recorded size changes only after both objects exist.
  B.DepthBufferWidth = width;
  B.DepthBufferHeight = height;
  Graphics_D3D11_StateCache_SetDepthStencil(B.DepthBufferTexture, B.DepthBufferView);
  // After binding, the new buffer is cleared to depth 1.0.
  D3D11Api_Context_ClearDepthStencilView(B.DepthBufferView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

// ---- Handles' objects after a device re-creation ----

int Graphics_D3D11_RecreateHandleObjects() {
  // Five handle types are walked, each over its used slot range. Graphs get textures from their
  // images, shadow maps get depth textures, buffers are rebuilt from their system copies and
  // shaders from their stored byte code.
  const int types[] = {HANDLE_TYPE_GRAPH, HANDLE_TYPE_SHADOW_MAP, HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER,
                       HANDLE_TYPE_SHADER};
  for (int type : types) {
    const HANDLE_TYPE_TABLE& table = HandleTypeTables[type];
    // Tables never set up or with no live handles are skipped without touching their slots.
    if (!table.initialised || table.liveCount == 0) continue;
    for (int slot = table.lowestUsedSlot; slot <= table.highestUsedSlot; ++slot) {
      HANDLE_COMMON_HEAD* head = table.slots[slot];
      if (!head) continue;
      switch (type) {
        case HANDLE_TYPE_GRAPH: {
          auto* graph = reinterpret_cast<GRAPH_HANDLE_DATA*>(head);
          if (graph->image) Graphics_Api_CreateGraphTexture(graph->image, nullptr);
          break;
        }
        case HANDLE_TYPE_SHADOW_MAP:
          Graphics_D3D11_ShadowMap_CreateDepthTexture(reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(head));
          break;
        case HANDLE_TYPE_VERTEX_BUFFER:
        case HANDLE_TYPE_INDEX_BUFFER: {
          const bool vertex = type == HANDLE_TYPE_VERTEX_BUFFER;
          auto* buffer = reinterpret_cast<BUFFER_HANDLE_DATA*>(head);
          ID3D11Buffer** object = Graphics_D3D11_BufferDeviceObject(buffer);
          if (!object || buffer->elementCount <= 0 || buffer->elementSize <= 0) break;
          D3D11_BUFFER_DESC desc{};
          // The byte width is element count times element size. The contents are then sent again
          // from the system copy, starting at element 0.
          desc.ByteWidth = static_cast<UINT>(buffer->elementCount) * static_cast<UINT>(buffer->elementSize);
          desc.Usage = D3D11_USAGE_DEFAULT;
          desc.BindFlags = vertex ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER;
          *object = nullptr;
          if (D3D11Api_Device_CreateBuffer(&desc, nullptr, object) != S_OK || !*object) {
            *object = nullptr;
            LogWriteTextUTF16LE(vertex ? u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n"
                                       : u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n");
            break;
          }
          if (vertex) {
            WriteVertexBufferHandleData(0, buffer->systemCopy, buffer->elementCount, head->handle);
          } else {
            WriteIndexBufferHandleData(0, buffer->systemCopy, buffer->elementCount, head->handle);
          }
          break;
        }
        case HANDLE_TYPE_SHADER: {
          auto* shader = reinterpret_cast<SHADER_HANDLE_DATA*>(head);
          void** object = Graphics_D3D11_ShaderDeviceObject(shader);
          if (!object || !shader->code) break;
          const SIZE_T size = static_cast<SIZE_T>(shader->codeSize);
          // A shader that cannot be made again stays empty; its draws then use none.
          if (shader->kind == 0) {
            // Kinds 0, 1 and 2 give vertex, pixel and geometry shaders. Any other kind is left as
            // it is, and a failed creation is not logged.
            D3D11Api_Device_CreateVertexShader(shader->code, size, nullptr, reinterpret_cast<ID3D11VertexShader**>(object));
          } else if (shader->kind == 1) {
            D3D11Api_Device_CreatePixelShader(shader->code, size, nullptr, reinterpret_cast<ID3D11PixelShader**>(object));
          } else if (shader->kind == 2) {
            D3D11Api_Device_CreateGeometryShader(shader->code, size, nullptr,
                                                 reinterpret_cast<ID3D11GeometryShader**>(object));
          }
          break;
        }
      }
    }
  }
  return 0;
}
