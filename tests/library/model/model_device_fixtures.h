// The devices the model tests run on: a bare Direct3D 9 device and a started library on Direct3D 11, both on the
// recording fakes, with the model system started, and a kit for the test's bases and models.
#pragma once

#include "d3d11/d3d11_world.h"
#include "d3d9/d3d9_world.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_system.h"
#include "library/system/library_init.h"
#include "model_test_kit.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <gtest/gtest.h>

#include <cstring>

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// A bare Direct3D 9 device on the fake, taken as the active interface with hardware drawing, version 2.0
// shaders and programmable shaders in use (each test may take some away), and the model system started.
class ModelD3D9 : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    MakeBareDevice();
    GraphicsApiKind = GRAPHICS_API_D3D9;
    savedHardware_ = GraphicsModule.hardwareRenderingActive;
    GraphicsModule.hardwareRenderingActive = 1;
    D3D9Module.mixedVertexProcessing = 1;
    D3D9Caps.vertexShader20 = 1;
    savedShaders_ = GraphicsShadersAvailable;
    GraphicsShadersAvailable = 1;
    ASSERT_EQ(StartModelSystem(), 0);
  }
  void TearDown() override {
    EndModelSystem();
    GraphicsShadersAvailable = savedShaders_;
    GraphicsModule.hardwareRenderingActive = savedHardware_;
    D3D9Caps = D3D9_CAPABILITY_FLAGS{};
    D3D9World::TearDown();
  }
  // The whole contents of a buffer of the fake.
  template <typename Buffer>
  static const uint8_t* Contents(Buffer* buffer) {
    void* data = nullptr;
    EXPECT_EQ(D3D9Api_Buffer_Lock(buffer, 0, 0, &data, 0), D3D_OK);
    D3D9Api_Buffer_Unlock(buffer);
    return static_cast<const uint8_t*>(data);
  }
  int Calls(const char* method) const {
    const auto& counts = d3d9fake::Record().counts;
    const auto it = counts.find(method);
    return it == counts.end() ? 0 : it->second;
  }
  ModelKit kit_;
  int savedHardware_ = 0;
  int savedShaders_ = 0;
};

class ModelD3D11 : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
  void TearDown() override {
    LibraryEnd();
    D3D11World::TearDown();
  }
  ModelKit kit_;
};

