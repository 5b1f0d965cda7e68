// The DirectDraw 7 stand-in: created through the COM registry, refusing calls before Initialize and flags it does
// not serve, and waiting for a blank of the display timeline (or the test's own wait).
#include "platform/include/win_ddraw.h"

#include <gtest/gtest.h>

namespace {

int HookCalls = 0;
HRESULT CountingWait() {
  ++HookCalls;
  return DD_OK;
}

TEST(DirectDrawStandIn, WaitsOnlyWhenInitialisedAndAskedForTheBlankStart) {
  void* object = nullptr;
  ASSERT_EQ(S_OK, win::CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, &object));
  auto* draw = static_cast<IDirectDraw7*>(object);
  EXPECT_EQ(DDERR_NOTINITIALIZED, draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DDERR_INVALIDPARAMS, draw->Initialize(&other));
  ASSERT_EQ(DD_OK, draw->Initialize(nullptr));
  EXPECT_EQ(DD_OK, draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
  EXPECT_EQ(DDERR_INVALIDPARAMS, draw->WaitForVerticalBlank(2, nullptr));
  // Two real blanks of the display timeline (60 Hz without a display): each returns after sleeping to its blank.
  EXPECT_EQ(DD_OK, draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  EXPECT_EQ(DD_OK, draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  PlatformSetVerticalBlankWait(CountingWait);
  EXPECT_EQ(DD_OK, draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  PlatformSetVerticalBlankWait(nullptr);
  EXPECT_EQ(1, HookCalls);
  EXPECT_EQ(0u, draw->Release());
}

TEST(DirectDrawStandIn, AnswersOnlyItsOwnInterface) {
  void* object = reinterpret_cast<void*>(1);
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(E_NOINTERFACE, win::CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, other, &object));
  EXPECT_EQ(nullptr, object);
}

}  // namespace
