// A started library drawing in software on a 160 x 120 screen, with "Data/" in the test's folder, the runtime's
// screen size set to match, and the error output's reports collected instead of shown.
#pragma once

#include "library/graphics/graph_test_support.h"

#include <string>
#include <vector>

struct ReportedError {
  std::string line1, line2, line3;
};

class PictureWorld : public GraphWorld {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The quadrant picture as "Data/<name>".
  static void WriteDataPng(const std::string& name, int w, int h);
  static void WriteDataBytes(const std::string& name, const std::string& bytes);

  static std::vector<ReportedError> reports;
};
