// A recording stand-in for "d3d11.dll" and "dxgi.dll", for tests of the Direct3D 11 back end: every call
// succeeds (S_OK) unless a script makes the Nth call of a method fail with a given HRESULT; every call is
// counted and written to a trace, and the descriptions that creations received are kept. Objects it makes are
// plain reference-counted records (textures answer GetDesc with their description); nothing is drawn.
#pragma once

#include "platform/include/win_d3d11.h"

#include <map>
#include <string>
#include <vector>

namespace d3d11fake {

// One UpdateSubresource: the subresource, the box (the whole resource when hasBox is false) and the row pitch.
struct FAKE_UPDATE {
  UINT subresource;
  bool hasBox;
  D3D11_BOX box;
  UINT rowPitch;
};

struct FAKE_RECORD {
  std::vector<std::string> trace;        // one line per call: "Method args -> 0x........"
  std::map<std::string, int> counts;     // calls per method name
  std::vector<D3D11_BUFFER_DESC> buffers;
  std::vector<D3D11_TEXTURE2D_DESC> textures2D;
  std::vector<D3D11_TEXTURE3D_DESC> textures3D;
  std::vector<D3D11_SAMPLER_DESC> samplers;
  std::vector<D3D11_BLEND_DESC> blendStates;
  std::vector<D3D11_RASTERIZER_DESC> rasterizerStates;
  std::vector<D3D11_DEPTH_STENCIL_DESC> depthStencilStates;
  std::vector<DXGI_SWAP_CHAIN_DESC> swapChains;
  std::vector<FAKE_UPDATE> updates;
  int liveObjects = 0;                   // objects made and not yet released to their end
};

// One adapter of the fake and its outputs (desktop rectangle, attached to the desktop).
struct FAKE_OUTPUT {
  RECT desktop;
  BOOL attached;
};
struct FAKE_ADAPTER {
  std::u16string description;
  SIZE_T dedicatedVideoMemory;
  std::vector<FAKE_OUTPUT> outputs;
};

// Puts the fake's exports in place of the modules' (through the registry's test exports), or takes them away.
void Install();
void Uninstall();
// Forgets the record, the scripts and the settings below (one adapter "Fake Adapter" with one 1920 x 1080
// output, every format supported for everything, one quality level at one sample and none above).
void Reset();
// The adapters the factory enumerates.
void SetAdapters(const std::vector<FAKE_ADAPTER>& adapters);
// The support bits CheckFormatSupport gives for a format (0 makes the call fail with E_FAIL).
void SetFormatSupport(DXGI_FORMAT format, UINT support);
// The quality levels CheckMultisampleQualityLevels gives for a format at a sample count.
void SetMultisampleLevels(DXGI_FORMAT format, UINT sampleCount, UINT levels);
// The nth call (counted from 1 since the last Reset) of the method returns result; its out pointer stays null.
void FailCall(const std::string& method, int nth, HRESULT result);
const FAKE_RECORD& Record();
// The trace, one line per call, each ended by a line feed.
std::string TraceText();

}  // namespace d3d11fake
