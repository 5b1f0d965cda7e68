// The drawing roads that differ between a graphics device and the software renderer follow the renderer the
// library really chose, not the settings file's software mode: a start that asked for a device but could make
// none draws in software, and the picture filter copy and the map's panorama, fog and characters must take the
// software roads then.
#include "library/window/window_test_support.h"

#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/game/picture_hooks.h"
#include "runtime/game/software_drawing.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/picture_table/picture_services.h"

#include <gtest/gtest.h>

namespace {

class SoftwareDrawing : public WindowWorld {
 protected:
  void TearDown() override {
    SoftModeFlag = 0;
    SetAllowHardwareRendering(1);
    PictureServices = pictures_;
    MapDrawing = map_;
    WindowWorld::TearDown();
  }
  const PictureServiceTable pictures_ = PictureServices;
  const MapDrawHooks map_ = MapDrawing;
};

TEST_F(SoftwareDrawing, TheHooksAnswerWhatTheLibraryChoseWhateverTheSettingsFileSays) {
  InstallPictureHooks();
  InstallMapDrawHooks();
  struct Case {
    const char* what;
    int softModeFlag;
    int allowDevice;
    bool software;
  };
  // Before the start the answer is whether the start may make a device: the game forbids it exactly when its
  // settings file asks for software, so a flag alone, with a device allowed, does not make software drawing.
  const Case cases[] = {{"device allowed", 0, 1, false},
                        {"device forbidden", 1, 0, true},
                        {"flag without the start's forbidding", 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoftModeFlag = c.softModeFlag;
    ASSERT_EQ(SetAllowHardwareRendering(c.allowDevice), 0);
    EXPECT_EQ(LibraryDrawsInSoftware(), c.software);
    EXPECT_EQ(PictureServiceSoftwareDrawing(), c.software);
    EXPECT_EQ(SoftwareDrawingFlag(), c.software ? 1 : 0);
  }

  // A device allowed and the settings file's software mode off, but no Direct3D module in this process (as where
  // the devices refuse a software rasteriser): the start falls back to software, and so does the answer.
  SoftModeFlag = 0;
  ASSERT_EQ(SetAllowHardwareRendering(1), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(IsHardwareRendering(), 0);
  EXPECT_TRUE(LibraryDrawsInSoftware());
  EXPECT_TRUE(PictureServiceSoftwareDrawing());
  EXPECT_EQ(SoftwareDrawingFlag(), 1);
  LibraryEnd();
}

}  // namespace
