/*
 * Starts and ends the Live2D system: it registers the model handle type, makes the framework
 * statics and id table, loads the core library, resolves its entry points by name, and unpacks the
 * shader archive of the current graphics API. The shader pack is Base64 text decoded in place
 * once, then LZ-decoded into a tracked block that the archive is opened over. A failure in
 * start-up runs EndLive2DSystem, which tears down each part whether or not it was made, so
 * start-up can be tried again.
 */
#include "library/model/live2d_system.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_base64.h"
#include "library/file/archive_lz.h"
#include "library/graphics/graphics_api.h"
#include "library/model/live2d_framework.h"
#include "library/model/live2d_json.h"
#include "platform/include/platform_modules.h"

#include <string>

LIVE2D_CORE_API Live2D_CORE_API{};
LIVE2D_SHADER_ARCHIVE Live2D_SHADER_ARCHIVE{};
LIVE2D_MODULE_STATE Live2DSystem{};

// Each entry is the exported name, its argumentBytes and the tab count MissingEntryLine pads with.
const LIVE2D_CORE_ENTRY Live2DCoreEntries[LIVE2D_CORE_ENTRY_COUNT] = {
    {"csmGetVersion", 0, 5},
    {"csmGetLatestMocVersion", 0, 3},
    {"csmGetMocVersion", 8, 4},
    {"csmGetLogFunction", 0, 4},
    {"csmSetLogFunction", 4, 4},
    {"csmReviveMocInPlace", 8, 4},
    {"csmGetSizeofModel", 4, 4},
    {"csmInitializeModelInPlace", 12, 2},
    {"csmUpdateModel", 4, 5},
    {"csmReadCanvasInfo", 16, 4},
    {"csmGetParameterCount", 4, 3},
    {"csmGetParameterIds", 4, 4},
    {"csmGetParameterMinimumValues", 4, 1},
    {"csmGetParameterMaximumValues", 4, 1},
    {"csmGetParameterDefaultValues", 4, 1},
    {"csmGetParameterValues", 4, 3},
    {"csmGetPartCount", 4, 5},
    {"csmGetPartIds", 4, 5},
    {"csmGetPartOpacities", 4, 4},
    {"csmGetPartParentPartIndices", 4, 2},
    {"csmGetDrawableCount", 4, 4},
    {"csmGetDrawableIds", 4, 4},
    {"csmGetDrawableConstantFlags", 4, 2},
    {"csmGetDrawableDynamicFlags", 4, 2},
    {"csmGetDrawableTextureIndices", 4, 1},
    {"csmGetDrawableDrawOrders", 4, 2},
    {"csmGetDrawableRenderOrders", 4, 2},
    {"csmGetDrawableOpacities", 4, 3},
    {"csmGetDrawableMaskCounts", 4, 2},
    {"csmGetDrawableMasks", 4, 4},
    {"csmGetDrawableVertexCounts", 4, 2},
    {"csmGetDrawableVertexPositions", 4, 1},
    {"csmGetDrawableVertexUvs", 4, 3},
    {"csmGetDrawableIndexCounts", 4, 2},
    {"csmGetDrawableIndices", 4, 3},
    {"csmResetDrawableDynamicFlags", 4, 1},
};

namespace {

// "Error : Live2D API _name@bytes", the entry's tabs, then the message and a line feed.
std::u16string MissingEntryLine(const LIVE2D_CORE_ENTRY& e) {
  // For {"csmGetMocVersion", 8, 4} the line starts "Error : Live2D API _csmGetMocVersion@8",
  // followed by four tabs and then the message.
  std::u16string line = u"Error : Live2D API _";
  for (const char* p = e.name; *p; ++p) line.push_back(static_cast<char16_t>(*p));
  line.push_back(u'@');
  for (char c : std::to_string(e.argumentBytes)) line.push_back(static_cast<char16_t>(c));
  line.append(static_cast<size_t>(e.tabs), u'\t');
  line += u"を取得できませんでした\n";
  return line;
}

}  // namespace

int LoadLive2DCoreLibrary() {
  LIVE2D_CORE_API& core = Live2D_CORE_API;
  // Already loaded: nothing is resolved again.
  if (core.module) return 0;
  const bool pathSet = core.path[0] != 0;
  core.module = win::LoadLibraryW(pathSet ? core.path : u"Live2DCubismCore.dll");
  if (!core.module) {
    // Without a set path the core is simply absent, which is no error worth a line.
    if (pathSet) LogWriteTextUTF16LE(u"Live2DCubismCore.dll の読み込みに失敗しました\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"Live2DCubismCore.dll の読み込みに成功しました\n");
  for (int i = 0; i < LIVE2D_CORE_ENTRY_COUNT; ++i) {
    // All entries are looked up before any is checked; the first missing one in table order is
    // logged and ends the load with -1.
    core.entryPoints[i] = win::GetProcAddress(core.module, Live2DCoreEntries[i].name);
  }
  for (int i = 0; i < LIVE2D_CORE_ENTRY_COUNT; ++i) {
    if (core.entryPoints[i]) continue;
    // The library stays loaded until the Live2D system ends.
    LogWriteTextUTF16LE(MissingEntryLine(Live2DCoreEntries[i]).c_str());
    return -1;
  }
  return 0;
}

int UnloadLive2DCoreLibrary() {
  LIVE2D_CORE_API& core = Live2D_CORE_API;
  if (core.module) {
    win::FreeLibrary(core.module);
    core.module = nullptr;
  }
  // Every entry is cleared even when no library was loaded.
  for (FARPROC& entry : core.entryPoints) entry = nullptr;
  return 0;
}

int Live2D_SetupShaderPack(int* onceFlag, char* pack, size_t packBytes) {
  // onceFlag marks that pack already holds the Base64-decoded bytes; since the array is decoded in
  // place, a second decode would read bytes that are no longer Base64 text.
  if (*onceFlag == 0) {
    // A text whose size prefix does not fit is refused before a byte is written: it stays text.
    if (DecodeBase64(pack, packBytes, pack, packBytes) < 0) return -1;
    *onceFlag = 1;
  }
  // A first LZ pass without a buffer gives the unpacked size; a size of 0 or less, or a second
  // pass that yields a different count, fails.
  const int64_t size = Archive_LzDecode(pack, packBytes, nullptr, 0);
  if (size <= 0) return -1;
  void* buffer = TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__);
  if (!buffer) return -1;
  LIVE2D_SHADER_ARCHIVE& shaders = Live2D_SHADER_ARCHIVE;
  if (Archive_LzDecode(pack, packBytes, buffer, static_cast<uint64_t>(size)) != size) {
    TrackedFree(buffer);
    return -1;
  }
  shaders.buffer = buffer;
  Archive_Clear(&shaders.archive);
  // The archive is opened over buffer, which stays in Live2D_SHADER_ARCHIVE.buffer until
  // EndLive2DSystem frees it.
  if (Archive_OpenFromMemory(&shaders.archive, buffer, static_cast<uint64_t>(size), 0, 0, nullptr, nullptr) == 0) {
    return 0;
  }
  TrackedFree(shaders.buffer);
  shaders.buffer = nullptr;
  return -1;
}

int Live2D_StartCore() {
  if (LoadLive2DCoreLibrary() < 0) return -1;
  LIVE2D_SHADER_PACK* pack = nullptr;
  // Only D3D9 and D3D11 have a pack; any other API fails start-up after the core library is
  // already loaded.
  if (GraphicsApiKind == GRAPHICS_API_D3D9) pack = &Live2D_ShaderPackD3D9();
  else if (GraphicsApiKind == GRAPHICS_API_D3D11) pack = &Live2D_ShaderPackD3D11();
  if (!pack) return -1;
  return Live2D_SetupShaderPack(&pack->decoded, pack->text, pack->bytes) < 0 ? -1 : 0;
}

int Live2D_EndCore() {
  UnloadLive2DCoreLibrary();
  return 0;
}

int Live2D_InitModelRecord(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<LIVE2D_MODEL_HANDLE_DATA*>(record);
  r->words[0] = 0;
  r->words[1] = 0;
  r->scales[0] = 1.0f;
  r->scales[1] = 1.0f;
  r->word = 0;
  r->index = -1;
  return 0;
}

int Live2D_ModelDeleteCallback(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<LIVE2D_MODEL_HANDLE_DATA*>(record);
  // Deletes through D_Live2DObject's virtual destructor; a null object makes the delete do
  // nothing.
  Live2D_DeleteFrameworkObject(r->object);
  r->object = nullptr;
  return 0;
}

int StartLive2DSystem() {
  if (Live2DSystem.started) return 0;
  // The record size registered here is what lets Live2D_InitModelRecord and the delete callback
  // treat each record as LIVE2D_MODEL_HANDLE_DATA.
  HandleTypeInitialize(HANDLE_TYPE_LIVE2D_MODEL, sizeof(LIVE2D_MODEL_HANDLE_DATA), HANDLE_MAX_LIVE2D_MODEL,
                       Live2D_InitModelRecord, Live2D_ModelDeleteCallback, nullptr, u"Live2DModel");
  Live2D_SetupFrameworkStatics();
  if (!Live2DSystem.idTable) Live2DSystem.idTable = Live2D_CreateIdTable();
  if (Live2D_StartCore() < 0) {
    // started stays 0, so a later call runs the whole start-up again.
    EndLive2DSystem();
    return -1;
  }
  Live2DSystem.started = 1;
  return 0;
}

int EndLive2DSystem() {
  // Model handles go first, so their delete callbacks free the model objects while the handle type
  // still exists.
  HandleDeleteAllOfType(HANDLE_TYPE_LIVE2D_MODEL);
  HandleTypeTerminate(HANDLE_TYPE_LIVE2D_MODEL);
  Live2D_EndCore();
  Live2D_ReleaseFrameworkStatics();
  Live2D_DeleteIdTable(Live2DSystem.idTable);
  Live2DSystem.idTable = nullptr;
  Live2D_ReleaseRendererObjects();
  Archive_CloseAndClear(&Live2D_SHADER_ARCHIVE.archive);
  TrackedFree(Live2D_SHADER_ARCHIVE.buffer);
  Live2D_SHADER_ARCHIVE.buffer = nullptr;
  Live2DSystem.started = 0;
  return 0;
}

// The handle type stays registered; only the models are deleted.
int DeleteAllLive2DModels() { return HandleDeleteAllOfType(HANDLE_TYPE_LIVE2D_MODEL); }
