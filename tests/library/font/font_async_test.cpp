// Fonts made as asynchronous loads on the loader threads: the same record as a font made at once, completed by
// the first operation on the handle; a creation that fails deletes its handle.
#include "font_file_support.h"
#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/window/window.h"

#include <vector>

namespace {

class FontAsyncTest : public FontModuleTest {
 protected:
  void SetUp() override {
    FontModuleTest::SetUp();
    ASSERT_EQ(PrepareASyncLoad(GetCurrentThreadIdValue()), 0);
    ASSERT_EQ(CreateASyncLoadPool(2), 0);
  }
  void TearDown() override {
    SetASyncLoadSwitch(0);
    StopASyncLoadPool();
    DisposeASyncLoad();
    MainWindow.windowDestroyedFlag = 0;
    FontModuleTest::TearDown();
  }
};

TEST_F(FontAsyncTest, QueuedFontsMatchFontsMadeAtOnce) {
  const char* faces[] = {"IPAGothic", "Arial", "MS Gothic", "DejaVu Sans"};
  std::vector<int> now, queued;
  for (const char* face : faces) now.push_back(MakeFontHandle(face, 20, -1, FONTTYPE_ANTIALIASING, 7, -1, 0, -1));
  SetASyncLoadSwitch(1);
  for (const char* face : faces) queued.push_back(MakeFontHandle(face, 20, -1, FONTTYPE_ANTIALIASING, 7, -1, 0, -1));
  SetASyncLoadSwitch(0);
  for (size_t i = 0; i < queued.size(); ++i) {
    SCOPED_TRACE(faces[i]);
    ASSERT_GE(queued[i], 0);
    // The first operation completes the pending load.
    EXPECT_EQ(GetFontSize(queued[i]), 20);
    const FONT_HANDLE_DATA* a = GetFontHandleData(now[i]);
    const FONT_HANDLE_DATA* b = GetFontHandleData(queued[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->head.loadResult, 0);
    EXPECT_EQ(b->height, a->height);
    EXPECT_EQ(b->cellSize, a->cellSize);
    EXPECT_EQ(b->heightAdjust, a->heightAdjust);
    EXPECT_EQ(b->kerningPairCount, a->kerningPairCount);
    EXPECT_EQ(std::u16string(b->fontName), std::u16string(a->fontName));
  }
}

TEST_F(FontAsyncTest, FailedQueuedCreationDeletesTheHandle) {
  // Once the main window is going, no font is made.
  MainWindow.windowDestroyedFlag = 1;
  EXPECT_EQ(MakeFontHandle("DejaVu Sans", 16, -1, 0, 7, -1, 0, -1), -1);
  SetASyncLoadSwitch(1);
  int handle = MakeFontHandle("DejaVu Sans", 16, -1, 0, 7, -1, 0, -1);
  SetASyncLoadSwitch(0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(CheckFontHandle(handle), 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_FONT].liveCount, 0);
}

}  // namespace

namespace {

TEST_F(FontAsyncTest, FontFilesLoadOnTheLoaderThreadsToo) {
  const std::vector<uint8_t> good = WriteFntf(font_files::Font(16, 1, {font_files::Solid('A', 1, 3, 3, 15)}));
  std::vector<uint8_t> bad = good;
  bad[4] = 2;
  FONT_CREATE_PARAM param{};
  const int queued = MakeFontHandleFromFileImage(&param, good.data(), static_cast<int>(good.size()), 0, -1, 1);
  const int refused = MakeFontHandleFromFileImage(&param, bad.data(), static_cast<int>(bad.size()), 0, -1, 1);
  ASSERT_GE(queued, 0);
  ASSERT_GE(refused, 0);   // refused on the loader thread, which deletes the handle
  FONT_HANDLE_DATA* f = GetFontHandleData(queued);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->head.loadResult, 0);
  EXPECT_EQ(f->fontType, FONTTYPE_ANTIALIASING_4X4);
  EXPECT_NE(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  EXPECT_EQ(CheckFontHandle(refused), 0);
}

}  // namespace
