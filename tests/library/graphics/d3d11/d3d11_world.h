// A window world whose "d3d11.dll" and "dxgi.dll" are the recording fake (or, for the few GPU tests, the shim on
// llvmpipe), with the Direct3D 11 back end's process-wide state (adapter table, adapter choice, live-object
// counters, stand-in failures) forgotten before and after each test.
#pragma once

#include "library/window/window_test_support.h"
#include "platform/include/win_d3d11.h"

#include <cstdint>

#include <string>
#include <vector>

class D3D11World : public WindowWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Log lines that contain the text.
  int CountLines(const std::string& text) const;
  bool LogHas(const std::string& text) const { return CountLines(text) > 0; }
  // The lines from the first one containing first to the first following one containing last, both included.
  std::vector<std::string> LinesBetween(const std::string& first, const std::string& last) const;
  // The dump's lines of single counters ("ID3D11Buffer : 2").
  int DumpCounterLines() const;
  // The top-left size x size pixels of a texture, four bytes each (R, G, B, A), rows tightly packed, read through
  // a staging copy.
  static std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture, UINT size);
  // Every live-object counter is 0.
  static bool CountersAllZero();
};
