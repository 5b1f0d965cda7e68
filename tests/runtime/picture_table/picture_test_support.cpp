/*
 * Sets up the shared picture-test worlds: error reports are caught in a list instead of being
 * written, and the live picture table and file cache are emptied before and after each test.
 * PictureGraphWorld adds a started screen, a "Data/" folder in normal play and restores the system
 * state, whose captures go with the graph library. PictureFrameWorld adds one frame per update, a
 * 640 x 480 screen and an empty map. The helpers build shown pictures, find or insert pictures in
 * the live table and set the behaviour version the pictures read.
 */
#include "picture_test_support.h"

#include "runtime/data/basic_info.h"
#include "runtime/data/game_folders.h"
#include "runtime/input/input_state.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <sys/stat.h>

// The function-local static is built on first use, so the catcher and the tests always see the
// same list.
std::vector<ReportLines>& CaughtReports() {
  static std::vector<ReportLines> reports;
  return reports;
}

void InstallReportCatcher() {
  CaughtReports().clear();
  // Each report is stored as its three lines, so tests can check any line by index.
  ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
    CaughtReports().push_back({a, b, c});
  };
}

void RemoveReportCatcher() { ErrorOutput.report = nullptr; }

// Reset(true) deletes the cache's graphs; the release maps are cleared as well so no pending
// release carries into the next test.
void ResetLivePictures() {
  PictureTable.Reset(true);
  PictureFileCache.releasedFiles.clear();
  PictureFileCache.releasedFileOwners.clear();
}

void PictureReportWorld::SetUp() {
  InstallReportCatcher();
  ResetLivePictures();
}

void PictureReportWorld::TearDown() {
  ResetLivePictures();
  RemoveReportCatcher();
}

void PictureGraphWorld::SetUp() {
  GraphWorld::SetUp();
  InstallReportCatcher();
  ResetLivePictures();
  DataFolderPath = "Data/";
  TestPlay = 0;
  // The assert fails setup if a "Data" folder is already there, so no leftover files from an
  // earlier run can be read.
  ASSERT_EQ(mkdir("Data", 0755), 0);
}

void PictureGraphWorld::TearDown() {
  ResetLivePictures();
  SystemState = Game_SystemState();  // its captures go with the library
  RemoveReportCatcher();
  TestPlay = 0;
  GraphWorld::TearDown();
}

void PictureGraphWorld::WriteDataImage(const std::string& name, int w, int h) {
  WriteQuadrantPng("Data/" + name, w, h);
}

Game_PictureEntry ShownPicture(int32_t number, double x, double y, int32_t w, int32_t h) {
  Game_PictureEntry p;
  p.pictureNumber = number;
  p.graphicsMissing = 0;
  p.graphHandle = 1;
  p.splitHandles = {101};
  p.xTarget = p.xPrevious = x;
  p.yTarget = p.yPrevious = y;
  p.width = p.previousWidth = w;
  p.height = p.previousHeight = h;
  p.opacityTarget = p.opacityPrevious = 255;
  p.framesLeft = -1;
  p.duration = 0;
  return p;
}

// Keeps the live table sorted by inserting a default entry at the lower-bound index when the
// number is missing; the samples are rebuilt on every call, and the returned reference lasts only
// until the next insertion into the table.
Game_PictureEntry& LivePicture(int32_t number) {
  int32_t index = 0;
  FindPictureIndex(number, index);
  auto& entries = PictureTable.entries;
  if (index >= static_cast<int32_t>(entries.size()) || entries[index].pictureNumber != number) {
    entries.insert(entries.begin() + index, Game_PictureEntry());
    entries[index].pictureNumber = number;
  }
  PictureTable.RebuildSampleIndex();
  return entries[index];
}

void SetBehaviorVersion(int32_t version) {
  if (version == 0) {
    GameBasicInfo.settingValues.clear();
    return;
  }
  // Any nonzero version fills all BasicInfoValues::Count settings with zeros before setting the
  // behaviour version.
  GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
  GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = version;
}

void PictureFrameWorld::SetUp() {
  PictureReportWorld::SetUp();
  FrameTimeUnit = 1;
  ScreenGlobalsScope::UseScreen(640, 480, 1, 16);
  MapState = Game_MapState();
  InputState.mouseX = InputState.mouseY = 0;
  SetBehaviorVersion(0);
}

void PictureFrameWorld::TearDown() {
  SetBehaviorVersion(0);
  MapState = Game_MapState();
  SystemState = Game_SystemState();
  PictureReportWorld::TearDown();
}
