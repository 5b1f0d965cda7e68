/*
 * Tests the Direct3D 9 system-memory cache of surfaces and textures on the recording fake device,
 * with the library started in windowed Direct3D 9 mode. SetUp empties the cache and points its
 * tick source at FakeTick, so each test sets the time through FakeNow. TearDown empties the cache
 * again, clears both failure-logged flags, puts back a millisecond tick and removes any wait
 * hooks. The wait tests install CLOCK_WAIT_HOOKS whose first function acts as the message pump
 * while a wait runs: 0 keeps waiting and a nonzero value ends the wait.
 */
#include "d3d9_world.h"

#include "library/core/clock.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

namespace {

// Shared by every test through FakeTick; a test that depends on idle time sets it before its first
// cache call.
uint32_t FakeNow = 0;
uint32_t FakeTick() { return FakeNow; }

class D3D9SysMemCacheTest : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    // With Direct3D 11 refused, the start has to pick the Direct3D 9 back end, which the next
    // assert checks.
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    // The cache is emptied before the tick is swapped, so every entry a test sees was made under
    // FakeTick.
    Graphics_D3D9_SysMemCache_ReleaseAll();
    D3D9SysMemTick = FakeTick;
  }
  void TearDown() override {
    Graphics_D3D9_SysMemCache_ReleaseAll();
    // The flags are cleared so the next test starts with both of them at zero.
    D3D9SysMemCaches.surfaceFailureLogged = D3D9SysMemCaches.textureFailureLogged = 0;
    D3D9SysMemTick = [] { return static_cast<uint32_t>(GetMilliSecondTick()); };
    ClockSetWaitHooks(nullptr);
    D3D9World::TearDown();
  }
};

TEST_F(D3D9SysMemCacheTest, SeventeenthRequestOfOneKeyWaitsUntilOneIsGivenBack) {
  // Sixteen requests for one key all succeed here; the seventeenth for the same key gets
  // D3D9_SYSMEM_CACHE_BUSY.
  int taken[16];
  for (int& index : taken) {
    index = Graphics_D3D9_SysMemSurface_Get(64, 32, D3DFMT_A8R8G8B8, nullptr);
    ASSERT_GE(index, 0);
  }
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(64, 32, D3DFMT_A8R8G8B8, nullptr), D3D9_SYSMEM_CACHE_BUSY);
  // Another key is not held up.
  EXPECT_GE(Graphics_D3D9_SysMemSurface_Get(64, 32, D3DFMT_X8R8G8B8, nullptr), 0);

  // The wait pumps messages; here the pump gives one entry back, as a finishing upload would.
  static int pumpCalls;
  // These are static because the hook is a captureless lambda turned into a function pointer, so
  // it can reach only statics and globals.
  static int giveBack;
  pumpCalls = 0;
  giveBack = taken[5];
  static const CLOCK_WAIT_HOOKS hooks{[] {
                                        if (pumpCalls++ == 0) Graphics_D3D9_SysMemSurface_Release(giveBack, nullptr);
                                        return 0;
                                      },
                                      nullptr, nullptr};
  ClockSetWaitHooks(&hooks);
  // The first pump releases taken[5], and the wait then hands that same entry out again after
  // exactly one pump.
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Wait(64, 32, D3DFMT_A8R8G8B8, nullptr), taken[5]);
  EXPECT_EQ(pumpCalls, 1);
  // useCount counts every time the entry was handed out, so this second use makes it 2.
  EXPECT_EQ(D3D9SysMemCaches.surfaces[taken[5]].useCount, 2);

}

TEST_F(D3D9SysMemCacheTest, WaitEndsWhenThePumpSaysTheProgramEnds) {
  for (int i = 0; i < 16; ++i) ASSERT_GE(Graphics_D3D9_SysMemTexture_Get(0, 16, 16, 1, D3DFMT_A8R8G8B8, nullptr), 0);
  // A pump that returns 1 means the program is ending, so the wait returns -1 at once.
  static const CLOCK_WAIT_HOOKS hooks{[] { return 1; }, nullptr, nullptr};
  ClockSetWaitHooks(&hooks);
  EXPECT_EQ(Graphics_D3D9_SysMemTexture_Wait(0, 16, 16, 1, D3DFMT_A8R8G8B8, nullptr), -1);
}

// An entry given back at tick t stays through a pump at t + 1999 and goes at t + 2000, also where the counter
// wraps (the real tick is 31 bits wide, a test tick may use all 32).
TEST_F(D3D9SysMemCacheTest, IdleEntriesGoTwoSecondsAfterTheirRelease) {
  // Each start is a plain tick, a tick 500 below the 31-bit wrap or a tick 500 below the 32-bit
  // wrap.
  const uint32_t starts[] = {1000u, 0x7FFFFFFFu - 500u, 0xFFFFFFFFu - 500u};
  for (uint32_t t : starts) {
    SCOPED_TRACE(t);
    FakeNow = t;
    const int s = Graphics_D3D9_SysMemSurface_Get(8, 8, D3DFMT_A8R8G8B8, nullptr);
    const int x = Graphics_D3D9_SysMemTexture_Get(1, 8, 8, 2, D3DFMT_A8R8G8B8, nullptr);
    ASSERT_GE(s, 0);
    ASSERT_GE(x, 0);
    Graphics_D3D9_SysMemSurface_Release(s, nullptr);
    Graphics_D3D9_SysMemTexture_Release(x, nullptr);
    // For example, t = 0x7FFFFFFF - 500 gives a 2000 ms later tick of (t + 2000) & 0x7FFFFFFF =
    // 1499; the 32-bit start wraps to 1499 by overflow instead.
    const uint32_t wrap = t >= 0x80000000u ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    FakeNow = (t + 1999) & wrap;
    Graphics_D3D9_SysMemCache_ReleaseIdle();
    EXPECT_EQ(D3D9SysMemCaches.surfaces[s].valid, 1);
    EXPECT_EQ(D3D9SysMemCaches.textures[x].valid, 1);
    FakeNow = (t + 2000) & wrap;
    Graphics_D3D9_SysMemCache_ReleaseIdle();
    EXPECT_EQ(D3D9SysMemCaches.surfaces[s].valid, 0);
    EXPECT_EQ(D3D9SysMemCaches.textures[x].valid, 0);
    // Both counts fall to zero because the idle release frees the entries and does not just mark
    // them.
    EXPECT_EQ(D3D9SysMemCaches.surfaceCount, 0);
    EXPECT_EQ(D3D9SysMemCaches.textureCount, 0);
  }
}

TEST_F(D3D9SysMemCacheTest, InUseEntriesAreNeverReleasedAsIdle) {
  FakeNow = 0;
  const int s = Graphics_D3D9_SysMemSurface_Get(8, 8, D3DFMT_A8R8G8B8, nullptr);
  // 100000 ms pass with the entry still held, so its age alone never frees it.
  FakeNow = 100000;
  Graphics_D3D9_SysMemCache_ReleaseIdle();
  EXPECT_EQ(D3D9SysMemCaches.surfaces[s].valid, 1);
}

// A creation that fails frees the idle entries and tries again; failing twice ends the wait (it used to wait
// for ever, since the answer was the same as for "all in use").
TEST_F(D3D9SysMemCacheTest, CreationFailingTwiceEndsTheUploadWaitWithMinusOne) {
  const auto& counts = d3d9fake::Record().counts;
  // Failure numbers are counted from calls already made, so this test does not depend on earlier
  // creations.
  const int base = counts.count("CreateOffscreenPlainSurface") ? counts.at("CreateOffscreenPlainSurface") : 0;
  const int idle = Graphics_D3D9_SysMemSurface_Get(32, 32, D3DFMT_A8R8G8B8, nullptr);
  Graphics_D3D9_SysMemSurface_Release(idle, nullptr);
  // Call base + 1 made the idle entry, so base + 2 is the wait's first attempt; after it fails the
  // idle entry is freed and call base + 3 succeeds.
  d3d9fake::FailCall("CreateOffscreenPlainSurface", base + 2, E_OUTOFMEMORY);
  const int retried = Graphics_D3D9_SysMemSurface_Wait(16, 16, D3DFMT_A8R8G8B8, nullptr);
  EXPECT_GE(retried, 0);
  EXPECT_EQ(D3D9SysMemCaches.surfaces[idle].valid, 0) << "the idle entry was let go for the second try";
  EXPECT_TRUE(LogHas("メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x8007000e SizeX:16 SizeY:16 Format:21"));
  EXPECT_TRUE(LogHas("メモリサーフェスの作成に失敗しました PosNo.2"));
  EXPECT_TRUE(LogHas("非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：1"));

  // Both attempts of the next wait fail, so it returns -1 without pumping, and only the entry from
  // the first wait remains.
  d3d9fake::FailCall("CreateOffscreenPlainSurface", base + 4, E_OUTOFMEMORY);
  d3d9fake::FailCall("CreateOffscreenPlainSurface", base + 5, E_OUTOFMEMORY);
  static int pumpCalls;
  pumpCalls = 0;
  static const CLOCK_WAIT_HOOKS hooks{[] { return ++pumpCalls, 0; }, nullptr, nullptr};
  ClockSetWaitHooks(&hooks);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Wait(16, 8, D3DFMT_A8R8G8B8, nullptr), -1);
  EXPECT_EQ(pumpCalls, 0);
  EXPECT_EQ(D3D9SysMemCaches.surfaceCount, 1);
}

TEST_F(D3D9SysMemCacheTest, AFullCacheEvictsTheLeastUsedFreeEntry) {
  for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
    // Each i gives its own size (width 1 to 64, height from i / 64), so every get makes a new
    // entry and its index equals i.
    const int index = Graphics_D3D9_SysMemSurface_Get(1 + i % 64, 1 + i / 64, D3DFMT_A8R8G8B8, nullptr);
    ASSERT_EQ(index, i);
    Graphics_D3D9_SysMemSurface_Release(index, nullptr);
  }
  // Every entry but 7 and 9 is used a second time; of the two, the last goes.
  for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
    // Entries 7 and 9 keep a useCount of 1; a new key on a full cache evicts a free entry with the
    // lowest count, and the expected 9 shows that the later index loses the tie.
    if (i == 7 || i == 9) continue;
    const auto& e = D3D9SysMemCaches.surfaces[i];
    Graphics_D3D9_SysMemSurface_Release(Graphics_D3D9_SysMemSurface_Get(e.width, e.height, D3DFMT_A8R8G8B8, nullptr),
                                        nullptr);
  }
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(500, 500, D3DFMT_A8R8G8B8, nullptr), 9);
  // The evicted slot is reused, so the count stays at capacity.
  EXPECT_EQ(D3D9SysMemCaches.surfaceCount, D3D9_SYSMEM_CACHE_ENTRIES);
}

}  // namespace
