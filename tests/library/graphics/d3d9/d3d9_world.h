// A window world whose "d3d9.dll" is the recording fake (or, for the few GPU tests, the shim on llvmpipe), with the
// Direct3D 9 back end's objects released and its process-wide state forgotten before and after each test.
#pragma once

#include "library/window/window_test_support.h"
#include "platform/include/win_d3d9.h"

#include <string>
#include <vector>

class D3D9World : public WindowWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the module and makes a Direct3D object and a windowed device on it directly, as the back end's globals.
  void MakeBareDevice(D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8);
  bool LogHas(const std::string& text) const { return FindLine(text) >= 0; }
};

// Releases every object of the back end and forgets its state.
void D3D9ForgetBackEnd();
