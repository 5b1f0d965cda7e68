// The recording fake of Direct3D 9: installed through the registry's test exports, it records a short start-up and
// draw, keeps the states last set, fails scripted calls and reports a lost device on demand.
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"

#include <gtest/gtest.h>

namespace {

class FakeDirect3D9 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is installed and its record cleared before the module is loaded, so each test
    // starts from an empty record.
    d3d9fake::Install();
    d3d9fake::Reset();
    module_ = win::LoadLibraryA("d3d9.dll");
    ASSERT_NE(module_, nullptr);
    auto createEx = reinterpret_cast<PFN_DIRECT3D_CREATE9_EX>(win::GetProcAddress(module_, "Direct3DCreate9Ex"));
    ASSERT_NE(createEx, nullptr);
    ASSERT_EQ(createEx(D3D_SDK_VERSION, &d3d_), D3D_OK);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    ASSERT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, nullptr, &device_),
              D3D_OK);
  }
  void TearDown() override {
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    win::FreeLibrary(module_);
    // Live objects are counted after Uninstall and after every release, so any object a test
    // leaves unreleased fails the test here.
    d3d9fake::Uninstall();
    EXPECT_EQ(d3d9fake::Record().liveObjects, 0);
  }
  HMODULE module_ = nullptr;
  IDirect3D9Ex* d3d_ = nullptr;
  IDirect3DDevice9Ex* device_ = nullptr;
};

TEST_F(FakeDirect3D9, RecordsCallsStatesAndCreations) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(256, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
      D3D_OK);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device_->SetTexture(0, texture);
  const float v[4] = {};
  // The stride of 40 is that of a vertex with ten four-byte fields; the trace below checks that it
  // is recorded as given.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 40), D3D_OK);
  const RECT source{0, 0, 320, 240};
  EXPECT_EQ(device_->Present(&source, nullptr, nullptr, nullptr), D3D_OK);
  const d3d9fake::FAKE_RECORD& r = d3d9fake::Record();
  ASSERT_EQ(r.textures.size(), 1u);
  EXPECT_EQ(r.textures[0].width, 256u);
  EXPECT_EQ(r.textures[0].format, D3DFMT_A8R8G8B8);
  ASSERT_EQ(r.devices.size(), 1u);
  EXPECT_EQ(r.devices[0].BackBufferWidth, 640u);
  EXPECT_EQ(r.renderStates.at(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(r.stageStates.at({1, D3DTSS_COLOROP}), static_cast<DWORD>(D3DTOP_MODULATE4X));
  EXPECT_EQ(r.samplerStates.at({0, D3DSAMP_MAGFILTER}), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(r.textureBindings.at(0), texture);
  const std::string trace = d3d9fake::TraceText();
  // Each trace line is the call name, its arguments and the result as eight hex digits; here 32 is
  // D3D_SDK_VERSION.
  EXPECT_NE(trace.find("Direct3DCreate9Ex 32 -> 0x00000000\n"), std::string::npos);
  // The arguments are adapter 0, HAL 1, the mixed-processing flag 128, the 640 x 480 size,
  // X8R8G8B8 (22) and Windowed 1.
  EXPECT_NE(trace.find("CreateDeviceEx 0 1 128 640 480 22 1 -> 0x00000000\n"), std::string::npos);
  EXPECT_NE(trace.find("DrawPrimitiveUP 5 2 40 -> 0x00000000\n"), std::string::npos);
  // The source rectangle is written as four numbers; the null destination rectangle is written as
  // "null".
  EXPECT_NE(trace.find("Present 0 0 320 240 null -> 0x00000000\n"), std::string::npos);
  // The texture is unbound before its release, so no recorded binding still points at it when
  // TearDown counts live objects.
  device_->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(FakeDirect3D9, ScriptedFailureAndLossAnswerAsAsked) {
  // Only the second CreateTexture call fails, so the loop leaves textures[1] null and the other
  // two set.
  d3d9fake::FailCall("CreateTexture", 2, D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DTexture9* textures[3] = {};
  for (auto*& t : textures) device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
  EXPECT_NE(textures[0], nullptr);
  EXPECT_EQ(textures[1], nullptr);
  EXPECT_NE(textures[2], nullptr);
  // The failed call still counts as a call, but it adds no texture record, so the counts differ: 3
  // calls against 2 textures.
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateTexture"), 3);
  EXPECT_EQ(d3d9fake::Record().textures.size(), 2u);
  for (auto* t : textures) {
    if (t) t->Release();
  }
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  d3d9fake::SetCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  // Once the level is set to lost, Present also answers D3DERR_DEVICELOST.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // A locked texture hands out memory of its level's size.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  // 16 texels x 4 bytes gives a pitch of 64; byte 63 + 3 x 64 = 255 is the last byte of the
  // four-row level.
  EXPECT_EQ(locked.Pitch, 64);
  static_cast<uint8_t*>(locked.pBits)[63 + 3 * 64] = 1;
  texture->UnlockRect(0);
  texture->Release();
}

}  // namespace
