/*
 * Tests loading and freeing of the WinAPI table: a single load, the DPI-awareness request made on
 * each load, slots and module counts cleared by WinAPI_FreeAll, and null slots for hidden modules
 * or functions. The fixture unhides everything, frees the table and resets the DPI counter, so
 * each test starts unloaded and counts only its own loads. When GetCurrentDirectoryW is hidden,
 * the table reports no wide calls and the wrappers take narrow forms. Their converted arguments
 * are measured through WinAPI_LastArgumentBuffer at 6 bytes per unit plus 16.
 */
#include "library/core/char_code.h"
#include "library/core/winapi_table.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_shcore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Every test starts from an unloaded table and leaves one that loads in full again.
class WinAPITableTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
    // Without this reset, the DPI set counts checked below would include earlier tests' loads.
    PlatformDpiAwarenessReset();
  }
  void TearDown() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
  }
};

TEST_F(WinAPITableTest, LoadCheckLoadsOnceAndAsksForDpiAwareness) {
  EXPECT_FALSE(WinAPI.loaded.load());
  WinAPI_EnsureLoaded();
  EXPECT_TRUE(WinAPI.loaded.load());
  // With nothing hidden, the wide current-directory call is found and wide calls are used.
  EXPECT_EQ(WinAPI.wideSupported, 1);
  EXPECT_EQ(PlatformDpiAwarenessSetCount(), 1);
  int awareness = -1;
  EXPECT_EQ(win::GetProcessDpiAwareness(nullptr, &awareness), S_OK);
  EXPECT_EQ(awareness, PROCESS_SYSTEM_DPI_AWARE);
  // A WINAPI_FN slot holds the platform's own function address.
  EXPECT_EQ(reinterpret_cast<void*>(WINAPI_FN(kernel32, CreateThread)), reinterpret_cast<void*>(&win::CreateThread));
  EXPECT_NE(WinAPI.kernel32.module, nullptr);

  // A second load does nothing, and so does the check.
  FARPROC before = WinAPI.kernel32.Sleep;
  // Loading an already loaded table returns 0 and resolves nothing again, so the slots and the
  // module's load count stay as they were.
  EXPECT_EQ(WinAPI_LoadAll(), 0);
  WinAPI_EnsureLoaded();
  EXPECT_EQ(PlatformDpiAwarenessSetCount(), 1);
  EXPECT_EQ(WinAPI.kernel32.Sleep, before);
  EXPECT_EQ(PlatformModuleLoadCount("kernel32.dll"), 1);
}

TEST_F(WinAPITableTest, FreeAllClearsTheTableAndTheNextCallLoadsAgainWithTheDpiCall) {
  WinAPI_EnsureLoaded();
  EXPECT_EQ(WinAPI_FreeAll(), 0);
  EXPECT_FALSE(WinAPI.loaded.load());
  EXPECT_EQ(WinAPI.kernel32.module, nullptr);
  EXPECT_EQ(WinAPI.kernel32.CreateThread, nullptr);
  EXPECT_EQ(WinAPI.shcore.SetProcessDpiAwareness, nullptr);
  // Load counts back at 0 show that FreeAll released each module it had loaded.
  EXPECT_EQ(PlatformModuleLoadCount("kernel32.dll"), 0);
  EXPECT_EQ(PlatformModuleLoadCount("shcore.dll"), 0);
  // The wide flag keeps its value.
  EXPECT_EQ(WinAPI.wideSupported, 1);
  EXPECT_EQ(WinAPI_FreeAll(), 0);  // nothing loaded: still 0

  // Any library call that goes through the table loads it again.
  EXPECT_EQ(WinAPI_lstrlenW(u"abc"), 3);
  EXPECT_TRUE(WinAPI.loaded.load());
  // The count is 2 because this test loaded the table twice.
  EXPECT_EQ(PlatformDpiAwarenessSetCount(), 2);
}

TEST_F(WinAPITableTest, MissingShcoreMeansNullSlotsAndNoDpiCall) {
  // A missing module leaves only its own slots null and skips the DPI request. Other modules still
  // load.
  PlatformHideModule("shcore.dll", true);
  WinAPI_EnsureLoaded();
  EXPECT_EQ(WinAPI.shcore.module, nullptr);
  EXPECT_EQ(WinAPI.shcore.SetProcessDpiAwareness, nullptr);
  EXPECT_EQ(WinAPI.shcore.GetProcessDpiAwareness, nullptr);
  EXPECT_EQ(WinAPI.shcore.GetDpiForMonitor, nullptr);
  EXPECT_EQ(PlatformDpiAwarenessSetCount(), 0);
  EXPECT_NE(WinAPI.kernel32.CreateThread, nullptr);
}

TEST_F(WinAPITableTest, MissingFunctionIsANullSlotOnly) {
  PlatformHideFunction("kernel32.dll", "ResetEvent", true);
  WinAPI_EnsureLoaded();
  EXPECT_EQ(WinAPI.kernel32.ResetEvent, nullptr);
  EXPECT_NE(WinAPI.kernel32.SetEvent, nullptr);
}

class NarrowCallsTest : public WinAPITableTest {
 protected:
  void SetUp() override {
    WinAPITableTest::SetUp();
    StoreNarrowTextEncoding(TEXT_ENCODING_UTF8);
    saved_ = std::filesystem::current_path();
    // The process id keeps parallel test runs from sharing a directory.
    root_ = std::filesystem::temp_directory_path() / ("zarv_winapi_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    // Without the wide current-directory call the table finds no wide calls.
    PlatformHideFunction("kernel32.dll", "GetCurrentDirectoryW", true);
    // Loads after the hide, so the table is built without wide support.
    WinAPI_EnsureLoaded();
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(root_);
    WinAPITableTest::TearDown();
  }
  std::filesystem::path saved_;
  std::filesystem::path root_;
};

TEST_F(NarrowCallsTest, WideCallsAreUnsupported) { EXPECT_EQ(WinAPI.wideSupported, 0); }

TEST_F(NarrowCallsTest, LongPathArgumentIsConvertedInATrackedBufferForTheNarrowForm) {
  // A 200-unit path with Japanese in it.
  std::u16string name = u"日本語フォルダ";
  std::u16string path = root_.u16string() + u"/" + name;
  // Pads with 'f' to exactly 200 units. The extra 1 accounts for the slash in front of the
  // padding.
  path += u"/" + std::u16string(200 - path.size() - 1, u'f');
  ASSERT_EQ(path.size(), 200u);
  std::filesystem::path osPath(path);
  std::filesystem::create_directories(osPath.parent_path());
  std::ofstream(osPath).put('x');
  ASSERT_TRUE(std::filesystem::exists(osPath));

  // Without the narrow form the wrapper fails: the wide form is not used.
  PlatformHideFunction("kernel32.dll", "DeleteFileA", true);
  // The table is reloaded so that it resolves its slots again with DeleteFileA now hidden.
  WinAPI_FreeAll();
  WinAPI_EnsureLoaded();
  EXPECT_EQ(WinAPI_DeleteFileW(path.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(osPath));

  PlatformHideFunction("kernel32.dll", "DeleteFileA", false);
  WinAPI_FreeAll();
  WinAPI_EnsureLoaded();
  WinAPI_LastArgumentBuffer = {};
  EXPECT_EQ(WinAPI_DeleteFileW(path.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(osPath));
  // A 200-unit path needs 200 × 6 + 16 = 1,216 bytes, which come from tracked memory.
  EXPECT_EQ(WinAPI_LastArgumentBuffer.bytes, 1216u);
  EXPECT_TRUE(WinAPI_LastArgumentBuffer.fromTrackedMemory);
}

TEST_F(NarrowCallsTest, ShortArgumentUsesTheStackBuffer) {
  std::filesystem::path folder = root_ / "a";
  std::filesystem::create_directories(folder);
  std::u16string path = folder.u16string();
  // For example, a 40-unit path needs 40 × 6 + 16 = 256 bytes, which is within the 512 the test
  // expects the stack buffer to hold.
  ASSERT_LE(path.size() * 6 + 16, 512u);
  WinAPI_LastArgumentBuffer = {};
  EXPECT_EQ(WinAPI_SetCurrentDirectoryW(path.c_str()), 1);
  EXPECT_EQ(WinAPI_LastArgumentBuffer.bytes, path.size() * 6 + 16);
  EXPECT_FALSE(WinAPI_LastArgumentBuffer.fromTrackedMemory);
  // current_path reports the resolved directory, so the expected path is canonicalized.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
}

TEST_F(NarrowCallsTest, StringResultsAreConvertedBack) {
  std::filesystem::path folder = root_ / std::filesystem::u8path(u8"データ");
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  std::u16string expected = std::filesystem::current_path().u16string();
  char16_t buffer[1024];
  DWORD length = WinAPI_GetCurrentDirectoryW(1024, buffer);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  // Too small: the size needed with the terminator, nothing written.
  buffer[0] = u'#';
  // A 3-unit buffer is too small, so the call returns the length plus the terminator and leaves
  // the buffer untouched.
  EXPECT_EQ(WinAPI_GetCurrentDirectoryW(3, buffer), expected.size() + 1);
  EXPECT_EQ(buffer[0], u'#');

  std::ofstream(folder / std::filesystem::u8path(u8"セーブ01.sav")).put('x');
  WIN32_FIND_DATAW data{};
  HANDLE find = WinAPI_FindFirstFileW((folder.u16string() + u"/*.sav").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"セーブ01.sav");
  EXPECT_EQ(data.nFileSizeLow, 1u);
  // The folder holds a single .sav file, so there is no next match.
  EXPECT_FALSE(WinAPI_FindNextFileW(find, &data));
  win::FindClose(find);
}

TEST_F(NarrowCallsTest, OwnFallbacksAndWideOnlyFailures) {
  // Lengths count UTF-16 units: three kanji give 3.
  EXPECT_EQ(WinAPI_lstrlenW(u"日本語"), 3);
  EXPECT_EQ(WinAPI_lstrcmpW(u"abc", u"abd"), -1);
  EXPECT_EQ(WinAPI_lstrcmpW(u"abc", u"abc"), 0);
  char16_t buffer[8];
  EXPECT_EQ(std::u16string(WinAPI_lstrcpyW(buffer, u"xyz")), u"xyz");
  // The count of 4 includes the terminator, so three units are copied.
  EXPECT_EQ(std::u16string(WinAPI_lstrcpynW(buffer, u"abcdef", 4)), u"abc");
  // These calls return their failure values, -1 and 0, when wide calls are unsupported.
  EXPECT_EQ(WinAPI_EnumFontFamiliesExW(nullptr, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(WinAPI_GetCharacterPlacementW(nullptr, u"a", 1, 0, nullptr, 0), 0u);
}

TEST_F(WinAPITableTest, WideFormsAreUsedWhenSupported) {
  WinAPI_EnsureLoaded();
  ASSERT_EQ(WinAPI.wideSupported, 1);
  char16_t buffer[8];
  EXPECT_EQ(WinAPI_lstrlenW(u"abcd"), 4);
  EXPECT_EQ(std::u16string(WinAPI_lstrcpynW(buffer, u"abcdef", 3)), u"ab");
  // The wide form of the directory call is taken even without its narrow form.
  PlatformHideFunction("kernel32.dll", "GetCurrentDirectoryA", true);
  WinAPI_FreeAll();
  WinAPI_EnsureLoaded();
  char16_t directory[1024];
  EXPECT_GT(WinAPI_GetCurrentDirectoryW(1024, directory), 0u);
  EXPECT_EQ(std::u16string(directory), std::filesystem::current_path().u16string());
}

}  // namespace
