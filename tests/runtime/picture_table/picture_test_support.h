// Worlds for the picture tests: the error reports caught instead of written, the live picture table and file
// cache emptied before and after, and (for tests that load images) a started software screen in a temporary
// folder with a "Data/" folder to write images into.
#pragma once

#include "library/graphics/graph_test_support.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/screen_globals_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using ReportLines = std::array<std::string, 3>;

// The reports made since the catcher was installed.
std::vector<ReportLines>& CaughtReports();
void InstallReportCatcher();
void RemoveReportCatcher();
// Empties the live picture table and file cache (graphs included) and the file cache's release maps.
void ResetLivePictures();

class PictureReportWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A picture that shows a 1-cell image of w x h at (x, y), at rest, fully opaque; its cell handle is a stand-in
// that only recording tests use.
Game_PictureEntry ShownPicture(int32_t number, double x, double y, int32_t w, int32_t h);
// The picture of `number` in the live table, inserted in its sorted place (samples rebuilt) when missing.
Game_PictureEntry& LivePicture(int32_t number);
// The game data's behaviour version the pictures read; 0 clears the settings again.
void SetBehaviorVersion(int32_t version);

// PictureReportWorld with one game frame per update, a 640 x 480 screen at magnification 1, tiles of 16, an
// empty map and the game data's version unset; every value is put back afterwards.
class PictureFrameWorld : public PictureReportWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  ScreenGlobalsScope screen_;
};

class PictureGraphWorld : public GraphWorld {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the quadrant picture (red, green / blue, white) as "Data/<name>".
  static void WriteDataImage(const std::string& name, int w, int h);

 private:
  ScreenGlobalsScope screen_;
};
