// The call wrappers on the fake: the live-object counters and their dump, the hand-off of the _ASync variants
// to the main thread, the multisample clamp and the pixel-shader list.
#include "d3d11_world.h"

#include "library/core/async_load.h"
#include "library/core/base_functions.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d11/fake/fake_device.h"

#include <atomic>
#include <thread>

namespace {

class D3D11Wrappers : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
    std::copy(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), std::begin(before_));
  }
  int Raised(D3D11_OBJECT_KIND kind) const { return D3D11ObjectCounts[kind] - before_[kind]; }
  int before_[D3D11_OBJECT_KIND_COUNT]{};
};

D3D11_BUFFER_DESC SmallBuffer() { return D3D11_BUFFER_DESC{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}; }

TEST_F(D3D11Wrappers, CreationsCountOnSuccessOnlyAndReleasesAlways) {
  const D3D11_BUFFER_DESC desc = SmallBuffer();
  ID3D11Buffer* buffer = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateBuffer(&desc, nullptr, &buffer), S_OK);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 1);
  // The device's own buffers were made before: the next call is the one after all of them.
  d3d11fake::FailCall("CreateBuffer", d3d11fake::Record().counts.at("CreateBuffer") + 1, E_OUTOFMEMORY);
  ID3D11Buffer* failed = nullptr;
  EXPECT_EQ(D3D11Api_Device_CreateBuffer(&desc, nullptr, &failed), E_OUTOFMEMORY);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 1);

  // A double release lowers the counter twice: the dump then leaves the counter out.
  buffer->AddRef();
  EXPECT_EQ(D3D11Api_ReleaseBuffer(buffer), 1u);
  EXPECT_EQ(D3D11Api_ReleaseBuffer(buffer), 0u);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), -1);

  D3D11_SAMPLER_DESC sampler{};
  ID3D11SamplerState* states[2] = {};
  ASSERT_EQ(D3D11Api_Device_CreateSamplerState(&sampler, &states[0]), S_OK);
  ASSERT_EQ(D3D11Api_Device_CreateSamplerState(&sampler, &states[1]), S_OK);
  // The device's own objects are alive too: the lookup volume texture and its view, the permanent buffers,
  // layouts and state objects. The buffer counter went one below them with the double release.
  const std::string samplers = "ID3D11SamplerState : " + std::to_string(D3D11ObjectCounts[D3D11_OBJECT_SAMPLER_STATE]);
  const std::string buffers = "ID3D11Buffer : " + std::to_string(D3D11ObjectCounts[D3D11_OBJECT_BUFFER]);
  int total = 0;
  for (int count : D3D11ObjectCounts) total += count;
  const int liveBefore = CountLines(samplers);
  D3D11Api_DumpObjects();
  EXPECT_EQ(CountLines(samplers), liveBefore + 1);
  EXPECT_EQ(before_[D3D11_OBJECT_SAMPLER_STATE] + 2, D3D11ObjectCounts[D3D11_OBJECT_SAMPLER_STATE]);
  EXPECT_EQ(before_[D3D11_OBJECT_BUFFER] - 1, D3D11ObjectCounts[D3D11_OBJECT_BUFFER]);
  const std::string views =
      "ID3D11ShaderResourceView : " + std::to_string(D3D11ObjectCounts[D3D11_OBJECT_SHADER_RESOURCE_VIEW]);
  EXPECT_TRUE(InOrder({"Direct3D11 のオブジェクト数を出力", buffers, "ID3D11Texture3D : 1", views, samplers, "Direct3D11 のオブジェクト合計数 : " + std::to_string(total)}));
  for (ID3D11SamplerState* state : states) D3D11Api_ReleaseSamplerState(state);
}

TEST_F(D3D11Wrappers, ADumpWithNothingAlivePrintsTheTwoFixedLines) {
  std::fill(std::begin(D3D11ObjectCounts), std::end(D3D11ObjectCounts), 0);
  D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER] = -3;  // negative counts are neither printed nor added
  const size_t before = LogLines().size();
  D3D11Api_DumpObjects();
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "Direct3D11 のオブジェクト数を出力");
  EXPECT_EQ(lines[before + 1], "Direct3D11 のオブジェクト合計数 : 0");
  D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER] = 0;
  std::copy(std::begin(before_), std::end(before_), std::begin(D3D11ObjectCounts));
}

// A load that runs on a loader thread and creates a buffer there through the hand-off.
struct LOADER_CALL {
  std::atomic<int> done{0};
  std::atomic<uint32_t> thread{0};
  HRESULT result = E_FAIL;
  ID3D11Buffer* buffer = nullptr;
};

void CreateOnLoaderThread(ASYNC_LOAD_ITEM* item) {
  size_t offset = 0;
  auto* call = static_cast<LOADER_CALL*>(ParamBlockGetPointer(ASyncLoadParamBlock(item), &offset));
  call->thread = GetCurrentThreadIdValue();
  const D3D11_BUFFER_DESC desc = SmallBuffer();
  call->result = D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &call->buffer, 1);
  call->done = 1;
}

TEST_F(D3D11Wrappers, ALoaderThreadsCreationRunsOnTheMainThreadAndCountsOnce) {
  const int createdBefore = d3d11fake::Record().counts.at("CreateBuffer");
  LOADER_CALL call;
  size_t size = 0;
  ParamBlockPutPointer(nullptr, &size, &call);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(size);
  ASSERT_NE(item, nullptr);
  item->loadFunction = CreateOnLoaderThread;
  size = 0;
  ParamBlockPutPointer(ASyncLoadParamBlock(item), &size, &call);
  ASSERT_EQ(QueueASyncLoad(item), 0);
  for (int i = 0; i < 5000 && !call.done; ++i) {
    ServeMainThreadRequests();
    SleepMilliSeconds(1);
  }
  ASSERT_EQ(call.done, 1);
  EXPECT_NE(call.thread, GetCurrentThreadIdValue());
  EXPECT_EQ(call.result, S_OK);
  ASSERT_NE(call.buffer, nullptr);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 1);
  EXPECT_EQ(d3d11fake::Record().counts.at("CreateBuffer"), createdBefore + 1);
  D3D11Api_ReleaseBuffer(call.buffer);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 0);
}

TEST_F(D3D11Wrappers, AHandOffFromAnotherThreadIsRefusedAndTouchesNothing) {
  const int createdBefore = d3d11fake::Record().counts.at("CreateBuffer");
  auto* untouched = reinterpret_cast<ID3D11Buffer*>(uintptr_t{0x1234});
  ID3D11Buffer* buffer = untouched;
  HRESULT result = S_OK;
  std::thread other([&] {
    const D3D11_BUFFER_DESC desc = SmallBuffer();
    result = D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &buffer, 1);
  });
  other.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(buffer, untouched);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 0);
  EXPECT_EQ(d3d11fake::Record().counts.at("CreateBuffer"), createdBefore);
  EXPECT_TRUE(LogHas("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"));
  // The flag off calls at once on the calling thread.
  const D3D11_BUFFER_DESC desc = SmallBuffer();
  EXPECT_EQ(D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &buffer, 0), S_OK);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 1);
  D3D11Api_ReleaseBuffer_ASync(buffer, 0);
  EXPECT_EQ(Raised(D3D11_OBJECT_BUFFER), 0);
}

struct CLAMP_CASE {
  const char* name;
  UINT count;
  UINT quality;
  int exactOnly;
  int result;
  UINT finalCount;
  UINT finalQuality;
};

TEST_F(D3D11Wrappers, ClampMultisampleFindsACountBothFormatsTakeAndCapsTheQualityAtIt) {
  constexpr DXGI_FORMAT kColour = DXGI_FORMAT_R8G8B8A8_UNORM;
  const CLAMP_CASE cases[] = {
      {"one sample asks nothing", 1, 5, 0, 0, 1, 0},
      // Colour: 4 samples with 8 levels, 2 with 3; depth: 2 samples with 5 levels. The quality is capped by the
      // colour format's levels at 2 samples (3), not at 4 (8).
      {"lowered to what both take", 8, 7, 0, 0, 2, 2},
      {"quality within the levels stays", 8, 1, 0, 0, 2, 1},
      {"exact count refused", 8, 3, 1, -1, 8, 0},
      {"six samples nowhere: lowered", 6, 0, 0, 0, 2, 0},
  };
  for (const CLAMP_CASE& c : cases) {
    d3d11fake::Reset();
    d3d11fake::SetMultisampleLevels(kColour, 4, 8);
    d3d11fake::SetMultisampleLevels(kColour, 2, 3);
    d3d11fake::SetMultisampleLevels(DXGI_FORMAT_D16_UNORM, 2, 5);
    UINT count = c.count;
    UINT quality = c.quality;
    EXPECT_EQ(D3D11Api_Device_ClampMultisample(kColour, &count, &quality, c.exactOnly), c.result) << c.name;
    EXPECT_EQ(count, c.finalCount) << c.name;
    EXPECT_EQ(quality, c.finalQuality) << c.name;
    if (c.count == 1) {
      EXPECT_EQ(d3d11fake::Record().counts.count("CheckMultisampleQualityLevels"), 0u) << c.name;
    }
  }
  // A depth count the colour format does not take: lowered further until both take it.
  d3d11fake::Reset();
  d3d11fake::SetMultisampleLevels(kColour, 4, 2);
  d3d11fake::SetMultisampleLevels(DXGI_FORMAT_D16_UNORM, 2, 5);
  UINT count = 4, quality = 9;
  EXPECT_EQ(D3D11Api_Device_ClampMultisample(kColour, &count, &quality, 0), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(quality, 0u);
  // Through the _ASync variant with the flag off: the same.
  d3d11fake::Reset();
  d3d11fake::SetMultisampleLevels(kColour, 2, 4);
  d3d11fake::SetMultisampleLevels(DXGI_FORMAT_D16_UNORM, 2, 2);
  count = 2, quality = 3;
  EXPECT_EQ(D3D11Api_Device_ClampMultisample_ASync(kColour, &count, &quality, 0, 0), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(quality, 1u);
}

TEST_F(D3D11Wrappers, APixelShaderListStopsAtTheFirstFailureKeepingWhatWasMade) {
  const char code[] = "//zarv ps";
  const D3D11_SHADER_CODE codes[3] = {{code, sizeof(code)}, {code, sizeof(code)}, {code, sizeof(code)}};
  ID3D11PixelShader* shaders[3] = {};
  // The device's own shaders were made before.
  const int made = d3d11fake::Record().counts.at("CreatePixelShader");
  d3d11fake::FailCall("CreatePixelShader", made + 2, E_FAIL);
  EXPECT_EQ(D3D11Api_Device_CreatePixelShaders(codes, shaders, 3), -1);
  EXPECT_NE(shaders[0], nullptr);
  EXPECT_EQ(shaders[2], nullptr);
  EXPECT_EQ(d3d11fake::Record().counts.at("CreatePixelShader"), made + 2);
  EXPECT_EQ(Raised(D3D11_OBJECT_PIXEL_SHADER), 1);
  D3D11Api_ReleasePixelShader(shaders[0]);
  ID3D11PixelShader* again[3] = {};
  EXPECT_EQ(D3D11Api_Device_CreatePixelShaders(codes, again, 3), 0);
  EXPECT_EQ(Raised(D3D11_OBJECT_PIXEL_SHADER), 3);
  for (ID3D11PixelShader* s : again) D3D11Api_ReleasePixelShader(s);
}

}  // namespace
