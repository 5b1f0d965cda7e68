/*
 * Tests the Direct3D 9 API wrapper on the recording fake: device-lost reporting, the
 * created-object flags, buffer creation with and without a device, and the multisample search.
 * They also test the hand-off in which a loader thread asks the main thread to create a texture.
 * The hand-off fixture starts an async load pool, queues a job that calls the wrapper, and serves
 * main-thread requests until the job reports it is done. The job passes its results back through
 * file-scope atomics and pointers that it shares with the tests.
 */
#include "d3d9_world.h"

#include "library/core/async_load.h"
#include "library/core/clock.h"
#include "library/core/thread_lock.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <atomic>
#include <thread>

namespace {

using D3D9Api = D3D9World;

TEST_F(D3D9Api, DeviceIsLostForBothLostCodes) {
  MakeBareDevice();
  const struct {
    HRESULT level;
    int lost;
  } cases[] = {{D3D_OK, 0}, {D3DERR_DEVICELOST, 1}, {D3DERR_DEVICENOTRESET, 1}};
  for (const auto& c : cases) {
    d3d9fake::SetCooperativeLevel(c.level);
    EXPECT_EQ(D3D9Api_IsDeviceLost(), c.lost) << std::hex << c.level;
  }
}

TEST_F(D3D9Api, LivenessFollowsTheGlobals) {
  EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  // Releasing when nothing was created returns 0.
  EXPECT_EQ(D3D9Api_Direct3D_Release(), 0u);
  MakeBareDevice();
  EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 1);
  EXPECT_EQ(D3D9Api_IsDirect3DExCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  D3D9Api_Device_Release();
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
}

TEST_F(D3D9Api, BufferCreationWithoutDeviceFails) {
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  EXPECT_EQ(D3D9Api_Device_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL_DEFAULT, &vertices, nullptr), -1);
  EXPECT_EQ(D3D9Api_Device_CreateIndexBuffer_ASync(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr), -1);
  MakeBareDevice();
  EXPECT_EQ(D3D9Api_Device_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL_DEFAULT, &vertices, nullptr), 0);
  ASSERT_NE(vertices, nullptr);
  vertices->Release();
  // The number is the ordinal of the recorded call that fails. This makes the first
  // CreateIndexBuffer that reaches the fake fail, so the wrapper returns -1 even though a device
  // exists.
  d3d9fake::FailCall("CreateIndexBuffer", 1, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(D3D9Api_Device_CreateIndexBuffer_ASync(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr), -1);
}

TEST_F(D3D9Api, MultiSampleCountIsLoweredUntilBothFormatsTakeIt) {
  MakeBareDevice();
  // The colour format refuses 4 samples, the depth format 3.
  d3d9fake::FailCall("CheckDeviceMultiSampleType", 1, D3DERR_NOTAVAILABLE);
  // With calls 1 and 3 failing, the search goes like this: 4 samples fails the colour check (call
  // 1); 3 passes colour (call 2) but fails depth (call 3); 2 passes both. The search therefore
  // ends at 2.
  d3d9fake::FailCall("CheckDeviceMultiSampleType", 3, D3DERR_NOTAVAILABLE);
  D3DMULTISAMPLE_TYPE samples = static_cast<D3DMULTISAMPLE_TYPE>(4);
  DWORD quality = 5;
  EXPECT_EQ(D3D9Api_Direct3D_CheckMultiSampleParam(D3DFMT_X8R8G8B8, &samples, &quality, 0), 0);
  EXPECT_EQ(samples, 2u);
  EXPECT_EQ(quality, 0u);  // the fake reports one quality level

  d3d9fake::Reset();
  d3d9fake::FailCall("CheckDeviceMultiSampleType", 1, D3DERR_NOTAVAILABLE);
  samples = static_cast<D3DMULTISAMPLE_TYPE>(4);
  quality = 3;
  // With the last argument 1, a single refusal of 4 samples makes the call return -1 instead of
  // lowering the count, and quality still comes back 0.
  EXPECT_EQ(D3D9Api_Direct3D_CheckMultiSampleParam(D3DFMT_X8R8G8B8, &samples, &quality, 1), -1);
  EXPECT_EQ(quality, 0u);
}

// The loader side of the hand-off: a texture made with the flag set.
std::atomic<bool> LoaderDone{false};
// The loader job writes these and the test thread reads them; the two flags are atomics because
// they cross threads.
std::atomic<HRESULT> LoaderResult{0};
std::atomic<bool> RanOnMain{false};
IDirect3DTexture9* LoaderTexture = nullptr;
// Its address is the flag argument the loader passes to the wrapper, where the direct call passes
// nullptr.
int LoaderFlag = 0;

// Runs on a loader thread. The wrapper's call there waits on the main thread, which creates the
// texture while RunLoader serves requests.
void CreateFromLoader(ASYNC_LOAD_ITEM*) {
  LoaderResult = D3D9Api_Device_CreateTexture_ASync(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &LoaderTexture,
                                                    nullptr, &LoaderFlag);
  LoaderDone = true;
}

class D3D9ApiHandOff : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    // Registers the calling thread as the main thread, then starts a pool of two loader threads.
    ASSERT_EQ(0, PrepareASyncLoad(GetCurrentThreadIdValue()));
    ASSERT_EQ(0, CreateASyncLoadPool(2));
  }
  void TearDown() override {
    // The reverse of SetUp: the pool stops before the async state is disposed and before the world
    // tears down.
    StopASyncLoadPool();
    DisposeASyncLoad();
    D3D9World::TearDown();
  }
  HRESULT RunLoader() {
    // Cleared first, so values left by an earlier run cannot satisfy the checks.
    LoaderDone = false;
    LoaderTexture = nullptr;
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(0);
    EXPECT_NE(item, nullptr);
    item->loadFunction = CreateFromLoader;
    EXPECT_EQ(0, QueueASyncLoad(item));
    // Runs up to 5000 rounds of about 1 ms. Each round serves pending main-thread requests, where
    // the loader's texture is created, and wakes worker 0.
    for (int i = 0; i < 5000 && !LoaderDone; ++i) {
      ServeMainThreadRequests();
      WakeASyncLoadWorker(0);
      SleepMilliSeconds(1);
    }
    EXPECT_TRUE(LoaderDone.load());
    // After the job is done, waits up to another 5000 rounds for the queued count to reach 0
    // before returning the result.
    for (int i = 0; i < 5000 && GetASyncLoadQueuedCount() != 0; ++i) SleepMilliSeconds(1);
    return LoaderResult.load();
  }
};

TEST_F(D3D9ApiHandOff, LoaderThreadGetsTheMainThreadsResult) {
  MakeBareDevice();
  // A direct call's results, success and a scripted failure, are what the loader thread receives.
  IDirect3DTexture9* direct = nullptr;
  EXPECT_EQ(D3D9Api_Device_CreateTexture_ASync(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &direct, nullptr,
                                               nullptr),
            D3D_OK);
  ASSERT_NE(direct, nullptr);
  D3D9Api_Release_ASync(direct, nullptr);

  EXPECT_EQ(RunLoader(), D3D_OK);
  ASSERT_NE(LoaderTexture, nullptr);  // landed in the caller's variable
  EXPECT_EQ(D3D9Api_Release_ASync(LoaderTexture, nullptr), 0u);

  d3d9fake::FailCall("CreateTexture", 3, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(RunLoader(), D3DERR_OUTOFVIDEOMEMORY);
  // A failed creation leaves the caller's variable null.
  EXPECT_EQ(LoaderTexture, nullptr);
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateTexture"), 3);
}

TEST_F(D3D9ApiHandOff, ThreadThatIsNoLoaderIsRefused) {
  MakeBareDevice();
  std::atomic<HRESULT> result{0};
  IDirect3DTexture9* texture = nullptr;
  int flag = 0;
  // A plain std::thread is not a loader thread. Its request returns -1 without reaching the fake
  // (no CreateTexture is recorded) and writes the error line checked below.
  std::thread outsider([&] {
    result = D3D9Api_Device_CreateTexture_ASync(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr,
                                                &flag);
  });
  outsider.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(d3d9fake::Record().counts.count("CreateTexture"), 0u);
  EXPECT_TRUE(LogHas("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"));
}

}  // namespace
