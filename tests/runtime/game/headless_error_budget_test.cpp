// A headless run's error reports: no player confirms them, so each counts as the key press a window would wait
// for and as one frame of the run's budget. An event that fails at every step (and so never ends its frame) still
// ends the run at its budget, through the close exit, instead of filling the error log without end.
#include "runtime/game/error_output_hooks.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/services/error_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HeadlessErrorBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zarv_error_budget_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    saved_ = ErrorOutput;
    InstallErrorOutputHooks();
    // Nothing to draw on and no window to pump: only the wait for the player is under test.
    ErrorOutput.drawBand = nullptr;
    ErrorOutput.refreshDebugLogWindow = nullptr;
    ErrorOutput.pumpMessages = [] { return true; };
    ErrorOutput.windowCloseRequested = [] { return false; };
    Environment.sceneMode = SCENE_MODE_MAP;
    Environment.RestartPending = 0;
    InterpreterFrame.stepCounter = 0;
  }
  void TearDown() override {
    ErrorOutput = saved_;
    HeadlessFrameLimit = 0;
    Environment.sceneMode = SCENE_MODE_TITLE;
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  // Reports until the run ends or `most` reports were made; how many were made.
  static int ReportUntilTheRunEnds(int most) {
    int reports = 0;
    while (reports < most && Environment.sceneMode == SCENE_MODE_MAP) {
      ShowErrorMessage("エラー", "", "");
      ++reports;
    }
    return reports;
  }
  fs::path folder_, previous_;
  ErrorOutputHooks saved_;
};

TEST_F(HeadlessErrorBudget, ReportsInOneFrameEndTheRunAtItsBudget) {
  HeadlessFrameLimit = 40;
  const int reports = ReportUntilTheRunEnds(10000);
  EXPECT_LE(reports, 41);
  EXPECT_EQ(Environment.sceneMode, SCENE_MODE_LEAVE);
  EXPECT_EQ(InterpreterFrame.stepCounter, kInterpreterStepLimit) << "the running interpreter stops in this frame";
  // Once the scene leaves, further reports are not even logged.
  const auto size = fs::file_size(folder_ / "Game_ErrorLog.txt");
  ShowErrorMessage("エラー", "", "");
  EXPECT_EQ(fs::file_size(folder_ / "Game_ErrorLog.txt"), size);
}

TEST_F(HeadlessErrorBudget, AFewReportsDoNotEndTheRun) {
  HeadlessFrameLimit = 1000;
  EXPECT_EQ(ReportUntilTheRunEnds(3), 3);
  EXPECT_EQ(Environment.sceneMode, SCENE_MODE_MAP);
}

}  // namespace
