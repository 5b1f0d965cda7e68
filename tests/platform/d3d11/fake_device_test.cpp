// The recording fake of Direct3D 11: scripted failures and the call trace of a short run.
#include "platform/d3d11/fake/fake_device.h"
#include "platform/include/platform_modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class FakeDirect3D11 : public ::testing::Test {
 protected:
  // Install comes before the loads so both libraries resolve to the fake, and Reset clears what an
  // earlier test left in the record.
  void SetUp() override {
    d3d11fake::Install();
    d3d11fake::Reset();
    d3d11_ = win::LoadLibraryA("d3d11.dll");
    dxgi_ = win::LoadLibraryA("dxgi.dll");
    ASSERT_NE(d3d11_, nullptr);
    ASSERT_NE(dxgi_, nullptr);
    create_ = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(d3d11_, "D3D11CreateDevice"));
    ASSERT_NE(create_, nullptr);
  }
  // Libraries are freed before Uninstall, the reverse of SetUp.
  void TearDown() override {
    win::FreeLibrary(d3d11_);
    win::FreeLibrary(dxgi_);
    d3d11fake::Uninstall();
  }
  void MakeDevice() {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL level{};
    // The granted level is not checked; tests call this after any setup of their own, e.g. after
    // the factory and adapter in the trace test.
    ASSERT_EQ(create_(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, levels, 2,
                      D3D11_SDK_VERSION, &device_, &level, &context_),
              S_OK);
  }
  HMODULE d3d11_ = nullptr;
  HMODULE dxgi_ = nullptr;
  PFN_D3D11_CREATE_DEVICE create_ = nullptr;
  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
};

TEST_F(FakeDirect3D11, ThirdCreateBufferFailsWithItsScriptedResult) {
  MakeDevice();
  // Scripts the third CreateBuffer call to return E_OUTOFMEMORY; the calls on either side show the
  // failure happens once.
  d3d11fake::FailCall("CreateBuffer", 3, E_OUTOFMEMORY);
  D3D11_BUFFER_DESC d{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
  ID3D11Buffer* buffers[4] = {};
  EXPECT_EQ(device_->CreateBuffer(&d, nullptr, &buffers[0]), S_OK);
  EXPECT_EQ(device_->CreateBuffer(&d, nullptr, &buffers[1]), S_OK);
  EXPECT_EQ(device_->CreateBuffer(&d, nullptr, &buffers[2]), E_OUTOFMEMORY);
  // The failed call leaves its out pointer null.
  EXPECT_EQ(buffers[2], nullptr);
  EXPECT_EQ(device_->CreateBuffer(&d, nullptr, &buffers[3]), S_OK);
  // The failed call is counted and its description recorded, so counts and buffers both include
  // it.
  EXPECT_EQ(d3d11fake::Record().counts.at("CreateBuffer"), 4);
  ASSERT_EQ(d3d11fake::Record().buffers.size(), 4u);
  EXPECT_EQ(d3d11fake::Record().buffers[2].ByteWidth, 64u);
  // Only the three created buffers are released; the null slot is skipped.
  for (ID3D11Buffer* b : buffers) {
    if (b) b->Release();
  }
  context_->Release();
  EXPECT_EQ(device_->Release(), 0u);
  // liveObjects at 0 shows every created object, device and context included, was released.
  EXPECT_EQ(d3d11fake::Record().liveObjects, 0);
}

// A device start in the order the back end makes it: factory, adapter and outputs, device, swap chain, its
// buffer and views, one clear, one draw, one present.
TEST_F(FakeDirect3D11, ShortRunTraceEqualsTheCheckedInText) {
  // Every call from here on lands in the trace compared at the end, so adding, removing or
  // reordering a call changes the expected text.
  auto createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY2>(win::GetProcAddress(dxgi_, "CreateDXGIFactory2"));
  ASSERT_NE(createFactory, nullptr);
  IDXGIFactory2* factory = nullptr;
  ASSERT_EQ(createFactory(0, IID_IDXGIFactory2, reinterpret_cast<void**>(&factory)), S_OK);
  IDXGIFactory6* factory6 = nullptr;
  ASSERT_EQ(factory->QueryInterface(IID_IDXGIFactory6, reinterpret_cast<void**>(&factory6)), S_OK);
  IDXGIAdapter* adapter = nullptr;
  ASSERT_EQ(factory6->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                 reinterpret_cast<void**>(&adapter)),
            S_OK);
  DXGI_ADAPTER_DESC adapterDesc{};
  adapter->GetDesc(&adapterDesc);
  IDXGIOutput* output = nullptr;
  ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
  IDXGIOutput* none = nullptr;
  // The fake reports one output: index 1 gives DXGI_ERROR_NOT_FOUND and a null pointer.
  EXPECT_EQ(adapter->EnumOutputs(1, &none), DXGI_ERROR_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
  // The device is made after adapter enumeration, as the back end orders it.
  MakeDevice();
  DXGI_SWAP_CHAIN_DESC1 desc{640, 480, DXGI_FORMAT_R8G8B8A8_UNORM, 0, {1, 0},
                             DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT, 2, DXGI_SCALING_STRETCH,
                             DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_UNSPECIFIED, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
  DXGI_SWAP_CHAIN_FULLSCREEN_DESC full{{60, 1}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, 1};
  IDXGISwapChain1* chain = nullptr;
  ASSERT_EQ(factory->CreateSwapChainForHwnd(device_, nullptr, &desc, &full, nullptr, &chain), S_OK);
  factory->MakeWindowAssociation(nullptr, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
  ID3D11Texture2D* back = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
  D3D11_TEXTURE2D_DESC backDesc{};
  back->GetDesc(&backDesc);
  EXPECT_EQ(backDesc.Width, 640u);
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(back, nullptr, &view), S_OK);
  UINT support = 0;
  // The result is not checked; the call is made for its place in the trace.
  device_->CheckFormatSupport(DXGI_FORMAT_B5G6R5_UNORM, &support);
  context_->OMSetRenderTargets(1, &view, nullptr);
  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context_->Draw(6, 0);
  EXPECT_EQ(chain->Present(1, 0), S_OK);
  context_->ClearState();
  context_->Flush();
  // Released roughly in reverse of creation, with the context last before the device, whose final
  // count must be 0.
  for (IUnknown* o : std::initializer_list<IUnknown*>{view, back, chain, output, adapter, factory6, factory, context_}) {
    o->Release();
  }
  EXPECT_EQ(device_->Release(), 0u);
  EXPECT_EQ(d3d11fake::Record().liveObjects, 0);

  const std::string path = std::string(ZARV_FIXTURES_DIR) + "/d3d11/fake_short_run.txt";
  // With ZARV_UPDATE_GOLDEN set, the current trace is written over the fixture first, so the
  // comparison below passes and the file becomes the new expectation.
  if (std::getenv("ZARV_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << d3d11fake::TraceText();
  std::ifstream in(path, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  // Both sides are read and written in binary mode, so line endings are compared as they are.
  EXPECT_EQ(d3d11fake::TraceText(), expected.str());
}

}  // namespace
