// The Live2D system: the "Live2DModel" handle type (type 20), the binding of the outside Cubism core library
// "Live2DCubismCore.dll" (36 entry points resolved by name, none called), and the shader code pack of the active
// graphics API opened as an in-memory archive. A start that misses anything ends everything it began.
#pragma once

#include "library/core/handle.h"
#include "library/file/archive_reader.h"
#include "platform/include/windows_types.h"

#include <cstddef>

class D_Live2DObject;
struct Live2D_IdTable;

struct LIVE2D_MODEL_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int words[2];
  float scales[2];
  int word;
  int index;
  D_Live2DObject* object;  // deleted with the record
};

inline constexpr int LIVE2D_CORE_ENTRY_COUNT = 36;

// One entry point of the core: its name, the bytes of its arguments in the 32-bit standard calling convention
// (the number after "@" in its decorated name) and the tabs of its error line.
struct LIVE2D_CORE_ENTRY {
  const char* name;
  int argumentBytes;
  int tabs;
};
extern const LIVE2D_CORE_ENTRY Live2DCoreEntries[LIVE2D_CORE_ENTRY_COUNT];

struct LIVE2D_CORE_API {
  HMODULE module;
  char16_t path[1024];  // empty unless set: then the core is loaded from there
  FARPROC entryPoints[LIVE2D_CORE_ENTRY_COUNT];
};
extern LIVE2D_CORE_API Live2D_CORE_API;

struct LIVE2D_SHADER_ARCHIVE {
  VFA_ARCHIVE archive;
  void* buffer;  // the decoded archive image the archive reads
};
extern LIVE2D_SHADER_ARCHIVE Live2D_SHADER_ARCHIVE;

struct LIVE2D_MODULE_STATE {
  int started;
  Live2D_IdTable* idTable;
};
extern LIVE2D_MODULE_STATE Live2DSystem;

int StartLive2DSystem();
int EndLive2DSystem();
int DeleteAllLive2DModels();
int Live2D_StartCore();
int Live2D_EndCore();
int LoadLive2DCoreLibrary();
int UnloadLive2DCoreLibrary();
// Expands the pack text (of packBytes characters) in place once per process, as the once-flag records, then
// decodes the archive image from the expanded bytes and opens the shader archive over it. 0, or -1.
int Live2D_SetupShaderPack(int* onceFlag, char* pack, size_t packBytes);
int Live2D_InitModelRecord(HANDLE_COMMON_HEAD* record);
int Live2D_ModelDeleteCallback(HANDLE_COMMON_HEAD* record);

// The two packs stored with the program and their once-flags (the Direct3D 9 pack, then the Direct3D 11 one).
struct LIVE2D_SHADER_PACK {
  int decoded;
  char* text;
  size_t bytes;
};
LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D9();
LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D11();
