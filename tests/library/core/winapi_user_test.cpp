/*
 * Tests the user-interface wrappers when platform functions are hidden before loading. A missing
 * wide function makes its wrapper return zero while wide support stays on. Hiding kernel32's
 * GetCurrentDirectoryW turns wide support off, and wrappers whose narrow forms are also hidden
 * return zero or null. SetUp and TearDown unhide everything and free what was loaded, so each test
 * loads afresh.
 */
#include "library/core/winapi_user.h"
#include "platform/include/platform_modules.h"

#include <gtest/gtest.h>

namespace {

class WinAPIUserTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
  }
  void TearDown() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
  }
};

TEST_F(WinAPIUserTest, MissingWideFunctionGivesZero) {
  PlatformHideFunction("User32.dll", "GetWindowLongW", true);
  PlatformHideFunction("User32.dll", "MessageBoxW", true);
  // Loading comes after the hiding, so the loader finds those functions absent.
  WinAPI_EnsureLoaded();
  ASSERT_EQ(WinAPI.wideSupported, 1);
  EXPECT_EQ(WinAPI_GetWindowLongW(nullptr, 0), 0);
  EXPECT_EQ(WinAPI_MessageBoxW(nullptr, u"text", u"caption", 0), 0);
}

TEST_F(WinAPIUserTest, WithoutWideCallsTheNarrowFormsAreUsed) {
  PlatformHideFunction("kernel32.dll", "GetCurrentDirectoryW", true);
  for (const char* narrow : {"MessageBoxA", "DefWindowProcA", "SendMessageA", "LoadCursorA"}) {
    PlatformHideFunction("User32.dll", narrow, true);
  }
  WinAPI_EnsureLoaded();
  ASSERT_EQ(WinAPI.wideSupported, 0);
  // Without the narrow forms every wrapper reports 0 instead of calling the wide form.
  EXPECT_EQ(WinAPI_DefWindowProcW(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(WinAPI_SendMessageW(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(WinAPI_LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)), nullptr);
  EXPECT_EQ(WinAPI_MessageBoxW(nullptr, u"text", u"caption", 0), 0);
}

}  // namespace
