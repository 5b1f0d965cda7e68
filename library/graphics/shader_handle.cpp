/*
 * Keeps the handle records for shaders, constant buffers, vertex and index buffers and shadow
 * maps, and the user's shader selection in UserShaders. Each type is registered with a record size
 * that leaves a device area after the record; the create callbacks point the record at that area
 * and the delete callbacks clear selections that name the handle before releasing device objects
 * and memory. A shader is made either at once or by a queued job whose parameter block carries its
 * own copy of the code; the job records the result, ends the handle's pending load and deletes the
 * handle on failure. Lookups check the handle type and, unless told not to, wait for a pending
 * load first.
 */
#include "library/graphics/shader_handle.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/camera.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"

#include <cstring>

// Zero in an entry means nothing selected there; the delete callbacks reset an entry to 0 when the
// handle it names is deleted.
USER_SHADER_STATE UserShaders{};

namespace {

// The back ends' device area behind each record: room for the largest (a shadow map's five objects).
constexpr int kDeviceAreaBytes = 64;

// The area lies inside the record's own allocation, because each type is registered with
// sizeof(Record) plus kDeviceAreaBytes.
template <typename Record>
void* AreaAfter(Record* r) {
  return reinterpret_cast<unsigned char*>(r) + sizeof(Record);
}

// Null for a handle of another type or without a record. With loads pending and noWait 0 it waits
// first; a failed wait gives null, and the record is fetched again after the wait rather than
// reused.
template <typename Record>
Record* RecordOf(int handle, int type, int noWait) {
  if (HandleTypeOf(handle) != type) return nullptr;
  auto* r = reinterpret_cast<Record*>(HandleGetRecordNoLock(handle));
  if (!r) return nullptr;
  if (r->head.pendingLoads > 0 && !noWait) {
    if (HandleWaitASyncLoad(handle) < 0) return nullptr;
    r = reinterpret_cast<Record*>(HandleGetRecordNoLock(handle));
  }
  return r;
}

int CreateShaderRecord(HANDLE_COMMON_HEAD* h) {
  auto* s = reinterpret_cast<SHADER_HANDLE_DATA*>(h);
  s->deviceArea = AreaAfter(s);
  return 0;
}

// Selections naming this shader are cleared before the code is freed; the back end's release
// result is returned.
int DeleteShaderRecord(HANDLE_COMMON_HEAD* h) {
  auto* s = reinterpret_cast<SHADER_HANDLE_DATA*>(h);
  for (int* selected : {&UserShaders.vertexShader, &UserShaders.geometryShader, &UserShaders.pixelShader}) {
    if (*selected == h->handle) *selected = 0;
  }
  if (s->code) TrackedFree(s->code);
  s->code = nullptr;
  return Graphics_Api_ReleaseShader(s);
}

int CreateBufferRecord(HANDLE_COMMON_HEAD* h) {
  auto* b = reinterpret_cast<BUFFER_HANDLE_DATA*>(h);
  b->deviceArea = AreaAfter(b);
  return 0;
}

// The device buffer is released before the system copy is freed; the result is 0 whatever the
// release does.
int DeleteBufferRecord(HANDLE_COMMON_HEAD* h) {
  auto* b = reinterpret_cast<BUFFER_HANDLE_DATA*>(h);
  Graphics_Api_ReleaseVertexIndexBuffer(h);
  if (b->systemCopy) TrackedFree(b->systemCopy);
  b->systemCopy = nullptr;
  return 0;
}

int CreateConstantBufferRecord(HANDLE_COMMON_HEAD* h) {
  auto* c = reinterpret_cast<CONSTANT_BUFFER_HANDLE_DATA*>(h);
  c->deviceArea = AreaAfter(c);
  return 0;
}

int DeleteConstantBufferRecord(HANDLE_COMMON_HEAD* h) { return Graphics_Api_ReleaseConstantBuffer(h); }

// Builds an orthonormal frame from the direction: side is perpendicular to d, up is d x side, and
// every copy in lightRotation receives the same three axes.
void PutLightDirection(SHADOWMAP_HANDLE_DATA* s, const FVECTOR3& direction) {
  FVECTOR3 d, side, up;
  VectorNormalizeF(&d, direction.x, direction.y, direction.z);
  side = FVECTOR3{d.z, 0.0f, -d.x};  // (0, 1, 0) x d
  // A vertical light gives a zero side: for (0, -1, 0), side is (0, 0, 0), so the fallback gives
  // (0, 0, -1) and up becomes (1, 0, 0).
  if (side.x * side.x + side.y * side.y + side.z * side.z <= 1e-7f) side = FVECTOR3{0.0f, -d.z, d.y};  // (1, 0, 0) x d
  VectorNormalizeF(&up, d.y * side.z - d.z * side.y, d.z * side.x - d.x * side.z, d.x * side.y - d.y * side.x);
  // Side is normalized only after up is taken from it; up is normalized on its own, so the order
  // does not change the result.
  VectorNormalizeF(&side, side.x, side.y, side.z);
  for (auto& copy : s->lightRotation) {
    copy[0] = side;
    copy[1] = up;
    copy[2] = d;
  }
  s->lightDirection = d;
  // The light view turns world axes into the light's: its columns are the side, up and direction axes.
  FMATRIX4& v = s->lightView;
  // Starting from identity leaves the fourth row and column as identity, so the view has no
  // translation.
  InitIdentityMatrix(&v);
  const FVECTOR3 axes[3] = {side, up, d};
  for (int c = 0; c < 3; ++c) {
    v.m[0][c] = axes[c].x;
    v.m[1][c] = axes[c].y;
    v.m[2][c] = axes[c].z;
  }
  // The combined matrix must follow every direction change; while the map is being drawn its
  // projection is rebuilt as well.
  MatrixProduct4F(&s->lightViewProjection, &s->lightView, &s->lightProjection);
  if (s->drawing) Graphics_ShadowMapRebuildProjection(s);
}

int CreateShadowMapRecord(HANDLE_COMMON_HEAD* h) {
  auto* s = reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(h);
  s->savedTargets[0] = s->savedTargets[1] = -1;
  s->deviceArea = AreaAfter(s);
  s->bias[0] = 0.002f;
  s->bias[1] = 0.0f;
  s->bias[2] = 0.0007f;
  s->scale[0] = s->scale[1] = 1.0f;
  InitIdentityMatrix(&s->lightView);
  // The projection has to be set before PutLightDirection, which multiplies the view by it.
  InitIdentityMatrix(&s->lightProjection);
  PutLightDirection(s, FVECTOR3{0.0f, -1.0f, 0.0f});
  return 0;
}

int DeleteShadowMapRecord(HANDLE_COMMON_HEAD* h) {
  auto* s = reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(h);
  for (int& stage : UserShaders.textureStage) {
    if (stage == h->handle) stage = 0;
  }
  // A slot that samples this shadow map samples nothing from now on; the shaders and constants follow.
  for (int slot = 0; slot < 3; ++slot) {
    // Each matching slot lowers shadowMapCount by one, and the device's slot, matrices, lights and
    // parameters are updated for that slot.
    if (DrawSettings.shadowMapsInUse[slot] != h->handle) continue;
    --DrawSettings.shadowMapCount;
    DrawSettings.shadowMapsInUse[slot] = 0;
    Graphics_Api_ShadowMapSlotsChanged(slot, 0);
    Graphics_Api_UpdateShadowMapMatrices();
    Lights.resendAll = 1;
    Graphics_ApplyLightsToDevice();
    Graphics_Api_UpdateShadowMapParams();
  }
  if (s->drawing) Graphics_DropShadowMapDrawing();
  Graphics_Api_ReleaseShadowMap(s);
  // The holder of deleteNotification learns through that flag that the map is gone.
  if (s->deleteNotification) *s->deleteNotification = 1;
  return 0;
}

int WriteBuffer(int type, int first, const void* data, int count, int handle) {
  auto* b = RecordOf<BUFFER_HANDLE_DATA>(handle, type, 0);
  if (!b) return -1;
  // Checked in 64 bits so that a huge count cannot wrap past the end of the copy.
  if (first < 0 || count < 0 || static_cast<long long>(first) + count > b->elementCount) return -1;
  // Example: with elementCount 100, first 90 and count 20 give 110 and fail; count 0 skips the
  // copy, so null data is accepted and the back end is still called.
  if (count > 0) {
    // The system copy is written before the device buffer, so both hold the new elements when the
    // back end succeeds.
    if (!data || !b->systemCopy) return -1;
    std::memcpy(static_cast<unsigned char*>(b->systemCopy) + static_cast<size_t>(first) * b->elementSize, data,
                static_cast<size_t>(count) * b->elementSize);
  }
  const int r = type == INDEX_BUFFER_HANDLE_TYPE ? Graphics_Api_WriteIndexBuffer(b, first, data, count)
                                                 : Graphics_Api_WriteVertexBuffer(b, first, data, count);
  return r < 0 ? -1 : 0;
}

// A handle of 0 or below clears the selection; any other must be a shader of the requested kind,
// or -1 is returned and the selection is left unchanged.
int SelectShader(int handle, int kind, int* selection) {
  if (handle <= 0) {
    *selection = 0;
    return 0;
  }
  SHADER_HANDLE_DATA* s = GetShaderHandleData(handle);
  if (!s || s->kind != kind) return -1;
  *selection = handle;
  return 0;
}

}  // namespace

// Each type's record size includes the device area.
void RegisterDeviceObjectHandleTypes() {
  auto bytes = [](size_t record) { return static_cast<int>(record) + kDeviceAreaBytes; };
  HandleTypeInitialize(SHADER_HANDLE_TYPE, bytes(sizeof(SHADER_HANDLE_DATA)), 4096, CreateShaderRecord,
                       DeleteShaderRecord, nullptr, u"Shader");
  HandleTypeInitialize(CONSTANT_BUFFER_HANDLE_TYPE, bytes(sizeof(CONSTANT_BUFFER_HANDLE_DATA)), 32768,
                       CreateConstantBufferRecord, DeleteConstantBufferRecord, nullptr, u"ShaderConstantBuffer");
  HandleTypeInitialize(VERTEX_BUFFER_HANDLE_TYPE, bytes(sizeof(BUFFER_HANDLE_DATA)), 16384,
                       CreateBufferRecord, DeleteBufferRecord, nullptr, u"VertexBuffer");
  HandleTypeInitialize(INDEX_BUFFER_HANDLE_TYPE, bytes(sizeof(BUFFER_HANDLE_DATA)), 16384,
                       CreateBufferRecord, DeleteBufferRecord, nullptr, u"IndexBuffer");
  HandleTypeInitialize(SHADOWMAP_HANDLE_TYPE, bytes(sizeof(SHADOWMAP_HANDLE_DATA)), 8192,
                       CreateShadowMapRecord, DeleteShadowMapRecord, nullptr, u"ShadowMap");
}

// The selection is reset only after every type is terminated.
void TerminateDeviceObjectHandleTypes() {
  for (int type : {SHADOWMAP_HANDLE_TYPE, VERTEX_BUFFER_HANDLE_TYPE, INDEX_BUFFER_HANDLE_TYPE, SHADER_HANDLE_TYPE,
                   CONSTANT_BUFFER_HANDLE_TYPE}) {
    HandleTypeTerminate(type);
  }
  UserShaders = USER_SHADER_STATE{};
}

namespace {

LOCK_RECORD* ShaderTypeLock() { return &HandleTypeTables[SHADER_HANDLE_TYPE].lock; }

// With a null block it only counts the bytes, as MakeShaderHandleFromMemory uses it to size the
// job; the order of the puts must match the reads in Graphics_MakeShaderJob.
size_t PutShaderJobParams(void* block, int handle, int kind, const void* code, int codeSize, int option) {
  size_t offset = 0;
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutInt(block, &offset, kind);
  // The caller's code may be gone when the job runs: the block carries a copy.
  ParamBlockPutBytes(block, &offset, code, static_cast<size_t>(codeSize));
  ParamBlockPutInt(block, &offset, codeSize);
  ParamBlockPutInt(block, &offset, option);
  return offset;
}

// Copies the code into the record and has the back end make its shader; with asyncCreation the handle's pending
// load ends here, after a failure before the handle is deleted. 0 or -1 (the handle is then gone).
int CreateShaderOfHandle(int handle, int kind, const void* code, int codeSize, int option, int asyncCreation) {
  // noWait is 1 because this handle's pending load may be the very job running here, so waiting
  // would wait on itself.
  SHADER_HANDLE_DATA* s = GetShaderHandleData(handle, 1);
  int result = -1;
  if (s && code && codeSize > 0) {
    s->code = TrackedAlloc(static_cast<size_t>(codeSize), __FILE__, __LINE__);
    if (s->code) {
      std::memcpy(s->code, code, static_cast<size_t>(codeSize));
      s->kind = kind;
      s->codeSize = codeSize;
      s->option = option;
      s->asyncCreation = asyncCreation;
      result = Graphics_Api_CreateShader(s) < 0 ? -1 : 0;
    }
  }
  // The result and the cleared queue index are stored under the type's lock before the pending
  // load ends, so a waiter sees them once it wakes.
  if (asyncCreation) {
    SectionLockEnter(ShaderTypeLock(), __FILE__, __LINE__);
    if (auto* r = reinterpret_cast<SHADER_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) {
      r->head.loadResult = result;
      r->head.queueIndex = -1;
    }
    SectionLockLeave(ShaderTypeLock());
    HandleASyncLoadEnd(handle);
  }
  // The handle is deleted after its pending load has ended.
  if (result < 0) HandleDelete(handle);
  return result;
}

}  // namespace

void Graphics_MakeShaderJob(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0, size = 0;
  const int handle = ParamBlockGetInt(block, &offset);
  const int kind = ParamBlockGetInt(block, &offset);
  const void* code = ParamBlockGetBytes(block, &offset, &size);
  const int codeSize = ParamBlockGetInt(block, &offset);
  const int option = ParamBlockGetInt(block, &offset);
  // If the stored size disagrees with the bytes read, 0 is passed, so creation fails and the
  // handle is deleted.
  CreateShaderOfHandle(handle, kind, code, static_cast<size_t>(codeSize) == size ? codeSize : 0, option, 1);
}

// An async request without asyncCreation queues a job and returns the handle at once; otherwise
// the shader is made before returning. -1 leaves no handle behind.
int MakeShaderHandleFromMemory(int kind, const void* code, int codeSize, int option, int async, int asyncCreation) {
  if (!Graphics_Api_IsDeviceReady() || !GraphicsShadersAvailable) return -1;
  if (!GraphicsModule.graphicsInitialised || !code || codeSize <= 0) return -1;
  const int handle = HandleNew(SHADER_HANDLE_TYPE, asyncCreation);
  if (handle < 0) return -1;
  if (async && !asyncCreation) {
    const size_t bytes = PutShaderJobParams(nullptr, handle, kind, code, codeSize, option);
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
    if (!item) {
      HandleDelete(handle);
      return -1;
    }
    PutShaderJobParams(ASyncLoadParamBlock(item), handle, kind, code, codeSize, option);
    item->loadFunction = Graphics_MakeShaderJob;
    // Counted as pending before the item can run; the type's lock is held until its queue slot is recorded.
    SectionLockEnter(ShaderTypeLock(), __FILE__, __LINE__);
    // On failure the pending state is ended only if it was begun, and the item and handle are
    // freed.
    if (HandleASyncLoadBegin(handle, -1) != 0 || QueueASyncLoad(item) != 0) {
      if (HandleIsASyncLoading(handle) > 0) HandleASyncLoadEnd(handle);
      SectionLockLeave(ShaderTypeLock());
      FreeASyncLoad(item);
      HandleDelete(handle);
      return -1;
    }
    if (auto* s = reinterpret_cast<SHADER_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) {
      s->head.queueIndex = item->queueIndex;
    }
    SectionLockLeave(ShaderTypeLock());
    return handle;
  }
  return CreateShaderOfHandle(handle, kind, code, codeSize, option, asyncCreation) < 0 ? -1 : handle;
}

int MakePixelShaderFromMemory(const void* code, int codeSize) {
  // Pixel shaders follow the global async switch and use option 0.
  return MakeShaderHandleFromMemory(SHADER_KIND_PIXEL, code, codeSize, 0, GetASyncLoadSwitch(), 0);
}

SHADER_HANDLE_DATA* GetShaderHandleData(int handle, int noWait) {
  return RecordOf<SHADER_HANDLE_DATA>(handle, SHADER_HANDLE_TYPE, noWait);
}

SHADOWMAP_HANDLE_DATA* GetShadowMapHandleData(int handle, int noWait) {
  return RecordOf<SHADOWMAP_HANDLE_DATA>(handle, SHADOWMAP_HANDLE_TYPE, noWait);
}

int SelectVertexShaderHandle(int handle) { return SelectShader(handle, SHADER_KIND_VERTEX, &UserShaders.vertexShader); }
int SelectPixelShaderHandle(int handle) { return SelectShader(handle, SHADER_KIND_PIXEL, &UserShaders.pixelShader); }

int SetShaderTextureStage(int stage, int handle) {
  // The unsigned cast also rejects negative stages: -1 becomes a huge value, so only stages 0 to
  // 15 pass.
  if (static_cast<unsigned>(stage) > 15u) return -1;
  if (handle == -1) {
    UserShaders.textureStage[stage] = 0;
    return 0;
  }
  // Both graph and shadow-map handles are accepted; -1 clears the stage.
  if (!GetGraphHandleData(handle) && !GetShadowMapHandleData(handle)) return -1;
  UserShaders.textureStage[stage] = handle;
  return 0;
}

int WriteVertexBufferHandleData(int first, const void* data, int count, int handle) {
  return WriteBuffer(VERTEX_BUFFER_HANDLE_TYPE, first, data, count, handle);
}

int WriteIndexBufferHandleData(int first, const void* data, int count, int handle) {
  return WriteBuffer(INDEX_BUFFER_HANDLE_TYPE, first, data, count, handle);
}

// The direction need not be unit length: PutLightDirection normalizes it.
int SetShadowMapLightDirection(int shadowMap, const FVECTOR3* direction) {
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(shadowMap);
  if (!s || !direction) return -1;
  PutLightDirection(s, *direction);
  return 0;
}
