// A recording stand-in for "d3d9.dll", for tests of the Direct3D 9 back end: every call succeeds (D3D_OK) unless a
// script makes the Nth call of a method fail with a given HRESULT; every call is counted and written to a trace,
// the states last set are kept, and creations keep their descriptions. Resources are plain records whose locks
// hand out memory of the right size; nothing is drawn. Installed through the registry's test exports, as the
// Direct3D 11 fake is.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace d3d9fake {

struct FAKE_TEXTURE {
  D3DRESOURCETYPE type;  // D3DRTYPE_TEXTURE, CUBETEXTURE, VOLUMETEXTURE or SURFACE (standalone surfaces)
  UINT width, height, depth, levels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
};

// A DrawPrimitiveUP call: its vertex bytes and the first 32 pixel float registers as they were at the call.
struct FAKE_DRAW_UP {
  D3DPRIMITIVETYPE type;
  UINT count, stride;
  std::vector<uint8_t> vertices;
  std::vector<float> pixelConstants;  // 32 registers x 4
};

struct FAKE_RECORD {
  std::vector<std::string> trace;     // one line per call: "Method args -> 0x........"
  std::map<std::string, int> counts;  // calls per method name
  std::vector<FAKE_TEXTURE> textures;
  std::vector<D3DPRESENT_PARAMETERS> devices;
  std::map<DWORD, DWORD> renderStates;                      // last value set per state
  std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;     // (stage, type) -> value
  std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;   // (sampler, type) -> value
  std::map<DWORD, IDirect3DBaseTexture9*> textureBindings;  // sampler -> texture (not held)
  int liveObjects = 0;                                      // objects made and not yet released to their end
  // Shader constants as last set, per register (registers past these are not kept).
  float vertexConstantsF[256][4] = {};
  float pixelConstantsF[256][4] = {};
  int vertexConstantsI[16][4] = {};
  std::vector<FAKE_DRAW_UP> drawsUP;
  int pixelConstantsI[16][4] = {};
  BOOL vertexConstantsB[16] = {};
  BOOL pixelConstantsB[16] = {};
};

void Install();
void Uninstall();
// Forgets the record, the scripts and the loss.
void Reset();
// The nth call (counted from 1 since the last Reset) of the method returns result; its out pointer stays null.
void FailCall(const std::string& method, int nth, HRESULT result);
// CheckDeviceFormat answers D3DERR_NOTAVAILABLE for the format with exactly that usage (until Reset).
void RefuseFormat(DWORD usage, D3DFORMAT format);
// The vertex and pixel shader versions that both GetDeviceCaps report (until Reset; D3DVS_VERSION(3, 0) and
// D3DPS_VERSION(3, 0) by default).
void SetShaderVersions(DWORD vertexShader, DWORD pixelShader);
// The adapter's display mode format (until Reset; D3DFMT_X8R8G8B8 by default).
void SetDisplayFormat(D3DFORMAT format);
// From now on TestCooperativeLevel answers result (D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET or D3D_OK).
void SetCooperativeLevel(HRESULT result);
const FAKE_RECORD& Record();
std::string TraceText();

}  // namespace d3d9fake
