/*
 * Prepares each picture test on top of the graph world: a Data folder in the working folder, the
 * runtime screen size matched to the test screen, and an error-output hook that collects reports;
 * TearDown removes the hook and restores 640 x 480.
 */
#include "picture_test_support.h"

#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <filesystem>
#include <fstream>

std::vector<ReportedError> PictureWorld::reports;

void PictureWorld::SetUp() {
  GraphWorld::SetUp();
  std::filesystem::create_directory("Data");
  ScreenWidth = width_;
  ScreenHeight = height_;
  ScreenScale = 1;
  reports.clear();
  // The hook captures nothing, which is why reports is static.
  ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
    reports.push_back({a, b, c});
  };
}

void PictureWorld::TearDown() {
  ErrorOutput.report = nullptr;
  ScreenWidth = 640;
  ScreenHeight = 480;
  GraphWorld::TearDown();
}

void PictureWorld::WriteDataPng(const std::string& name, int w, int h) { WriteQuadrantPng("Data/" + name, w, h); }

void PictureWorld::WriteDataBytes(const std::string& name, const std::string& bytes) {
  std::ofstream("Data/" + name, std::ios::binary) << bytes;
}
