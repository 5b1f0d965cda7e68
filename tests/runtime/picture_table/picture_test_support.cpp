#include "picture_test_support.h"

#include "runtime/data/game_folders.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <sys/stat.h>

std::vector<ReportLines>& CaughtReports() {
  static std::vector<ReportLines> reports;
  return reports;
}

void InstallReportCatcher() {
  CaughtReports().clear();
  ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
    CaughtReports().push_back({a, b, c});
  };
}

void RemoveReportCatcher() { ErrorOutput.report = nullptr; }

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
  screenWidth_ = ScreenWidth;
  screenHeight_ = ScreenHeight;
  ASSERT_EQ(mkdir("Data", 0755), 0);
}

void PictureGraphWorld::TearDown() {
  ResetLivePictures();
  SystemState = Game_SystemState();  // its captures go with the library
  RemoveReportCatcher();
  TestPlay = 0;
  ScreenWidth = screenWidth_;
  ScreenHeight = screenHeight_;
  GraphWorld::TearDown();
}

void PictureGraphWorld::WriteDataImage(const std::string& name, int w, int h) {
  WriteQuadrantPng("Data/" + name, w, h);
}
