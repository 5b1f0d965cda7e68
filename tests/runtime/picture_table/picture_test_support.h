// Worlds for the picture tests: the error reports caught instead of written, the live picture table and file
// cache emptied before and after, and (for tests that load images) a started software screen in a temporary
// folder with a "Data/" folder to write images into.
#pragma once

#include "library/graphics/graph_test_support.h"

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

class PictureGraphWorld : public GraphWorld {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the quadrant picture (red, green / blue, white) as "Data/<name>".
  static void WriteDataImage(const std::string& name, int w, int h);

 private:
  int screenWidth_ = 0, screenHeight_ = 0;
};
