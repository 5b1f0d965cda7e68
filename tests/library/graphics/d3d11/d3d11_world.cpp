/*
 * Sets up and queries the test world for the Direct3D 11 back end. SetUp runs the window world's
 * own set-up, clears the back end's process-wide globals, then resets and installs the fake
 * device. TearDown undoes this in reverse: it uninstalls the fake before resetting it and also
 * turns the shim off, so a test that switched to the shim does not carry it into the next. The
 * helpers either read the captured log or the live-object counters, or copy a texture's pixels to
 * the CPU through a staging texture.
 */
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <cstring>

namespace {

// Zeroes the adapter info, the adapter choice and every live-object counter, so neither a test nor
// the one before it can see the other's back-end state; SetUp and TearDown both call it.
void ForgetBackEndState() {
  D3D11AdapterInfo = D3D11_ADAPTER_INFO{};
  D3D11Module.adapterIndex = 0;
  std::fill(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), 0);
}

}  // namespace

void D3D11World::SetUp() {
  WindowWorld::SetUp();
  ForgetBackEndState();
  d3d11fake::Reset();
  d3d11fake::Install();
}

void D3D11World::TearDown() {
  WindowWorld::TearDown();
  d3d11fake::Uninstall();
  d3d11fake::Reset();
  PlatformUseDirect3D11Shim(false);
  ForgetBackEndState();
}

// Counts the lines of a fresh copy of the log that contain text anywhere; a line holding the text
// twice still counts once.
int D3D11World::CountLines(const std::string& text) const {
  auto lines = LogLines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::vector<std::string> D3D11World::LinesBetween(const std::string& first, const std::string& last) const {
  auto lines = LogLines();
  const int from = FindLine(first);
  // If either text is missing the result is empty rather than a partial range.
  if (from < 0) return {};
  const int to = FindLine(last, from);
  if (to < 0) return {};
  // The + 1 keeps the line that contains last.
  return std::vector<std::string>(lines.begin() + from, lines.begin() + to + 1);
}

int D3D11World::DumpCounterLines() const {
  auto lines = LogLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    // rfind with position 0 is a starts-with test: a counter line begins with "ID3D11" and holds "
    // : ", as in "ID3D11Buffer : 2".
    return l.rfind("ID3D11", 0) == 0 && l.find(" : ") != std::string::npos;
  }));
}

bool D3D11World::CountersAllZero() {
  return std::all_of(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), [](int c) { return c == 0; });
}

std::vector<uint8_t> D3D11World::ReadBack(ID3D11Texture2D* texture, UINT size) {
  D3D11_TEXTURE2D_DESC d{};
  D3D11Api_Texture2D_GetDesc(texture, &d);
  // The copy keeps the source's size and format but becomes a staging texture with no bind flags
  // and CPU read access, which is what Map with D3D11_MAP_READ needs.
  d.Usage = D3D11_USAGE_STAGING;
  d.BindFlags = 0;
  d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D* staging = nullptr;
  EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&d, nullptr, &staging), S_OK);
  if (!staging) return {};
  D3D11Api_Context_CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // The vector is sized before mapping, so a failed Map still returns size * size * 4 zero bytes.
  std::vector<uint8_t> pixels(size * size * 4);
  if (D3D11Api_Context_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    for (UINT y = 0; y < size; ++y) {
      // Rows are copied one by one because RowPitch may exceed size * 4; for size 8, each row
      // copies 32 bytes from offset y * RowPitch to offset y * 32.
      std::memcpy(&pixels[y * size * 4], static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch, size * 4);
    }
    D3D11Api_Context_Unmap_ASync(staging, 0, 0);
  }
  // The staging texture is released whether or not Map succeeded.
  D3D11Api_ReleaseTexture2D(staging);
  return pixels;
}
