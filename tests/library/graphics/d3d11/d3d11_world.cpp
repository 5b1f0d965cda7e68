#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d11/stand_in/d3d11_stand_in.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>

namespace {

void ForgetBackEndState() {
  D3D11AdapterInfo = D3D11_ADAPTER_INFO{};
  D3D11Module.adapterIndex = 0;
  std::fill(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), 0);
  D3D11StandInFailingStep = D3D11_STAND_IN_NONE;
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

int D3D11World::CountLines(const std::string& text) const {
  auto lines = LogLines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::vector<std::string> D3D11World::LinesBetween(const std::string& first, const std::string& last) const {
  auto lines = LogLines();
  const int from = FindLine(first);
  if (from < 0) return {};
  const int to = FindLine(last, from);
  if (to < 0) return {};
  return std::vector<std::string>(lines.begin() + from, lines.begin() + to + 1);
}

int D3D11World::DumpCounterLines() const {
  auto lines = LogLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("ID3D11", 0) == 0 && l.find(" : ") != std::string::npos;
  }));
}

bool D3D11World::CountersAllZero() {
  return std::all_of(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), [](int c) { return c == 0; });
}
