// A fresh world for each window test: a temporary folder as the current folder (Log.txt lands there) and as
// XDG_RUNTIME_DIR (the per-user window lock lands there), the headless video driver, and the library's window
// settings, recorded module calls and log forgotten. The folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class WindowWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "Log.txt" of the folder, as lines without their time stamps ("\t" indentation kept).
  std::vector<std::string> LogLines() const;
  // The index of the first log line at or after from that contains the text, or -1.
  int FindLine(const std::string& text, int from = 0) const;
  // Each text is found on a log line after the previous one's.
  ::testing::AssertionResult InOrder(const std::vector<std::string>& texts) const;
  std::string folder_;
  std::string title_;  // unique per test process, so that concurrent tests never see each other's windows

 private:
  std::string previousFolder_;
};

// Starts the library in window mode with the world's title.
int StartWindowedLibrary(const std::string& title);
void RemoveTree(const std::string& path);
