// A game that dies under a run test (killed by a signal, or by the test's time limit) fails the test with the ends
// of the run folder's "stderr.txt" and "Log.txt"; a game that ends on its own leaves the verdict to the test.
// Stand-in programs that write the two files and then end as a dying game would play the game's part.
#include "game_program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ZARV_GAME_PROGRAM names the stand-in for one run; the program named before (scripts/asan-play's) comes back.
class StandInProgram {
 public:
  explicit StandInProgram(const fs::path& program) {
    if (const char* before = std::getenv("ZARV_GAME_PROGRAM")) before_ = before;
    setenv("ZARV_GAME_PROGRAM", program.c_str(), 1);
  }
  ~StandInProgram() {
    if (before_) setenv("ZARV_GAME_PROGRAM", before_->c_str(), 1);
    else unsetenv("ZARV_GAME_PROGRAM");
  }
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

 private:
  std::optional<std::string> before_;
};

class GameProgramDeath : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewRunFolder("zarv_game_program_"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs a shell script as the game; the failures it adds to the test are caught and returned, not counted.
  int RunStandIn(const std::string& script, int killAfterSeconds, std::vector<std::string>* failures) {
    const fs::path program = folder_ / "stand-in.sh";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(program, fs::perms::owner_all);
    const StandInProgram standIn(program);
    ::testing::TestPartResultArray results;
    int status = 0;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      status = RunGameProgram(folder_, "", "Test_Of_Main", killAfterSeconds);
    }
    for (int i = 0; i < results.size(); ++i) failures->push_back(results.GetTestPartResult(i).message());
    return status;
  }

  fs::path folder_;
};

TEST_F(GameProgramDeath, ADeadGameFailsTheTestWithTheEndsOfItsFiles) {
  // Both files written, then the end; a log of 5000 lines is cut to its last 200.
  const std::string files =
      "echo 'stand-in: drawing frame 120' >&2\n"
      "i=0; while [ $i -lt 5000 ]; do echo \"log line $i\"; i=$((i+1)); done > Log.txt\n";
  struct Case {
    const char* name;
    std::string script;
    int killAfterSeconds;
    int status;
    bool fails;
  } cases[] = {
      {"aborted", files + "kill -ABRT $$", 0, 134, true},
      {"segmentation fault", files + "kill -SEGV $$", 0, 139, true},
      {"hung, killed by the time limit", files + "exec sleep 30", 1, 137, true},
      {"ended with its own status", files + "exit 3", 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> failures;
    EXPECT_EQ(RunStandIn(c.script, c.killAfterSeconds, &failures), c.status);
    if (!c.fails) {
      EXPECT_TRUE(failures.empty()) << failures.front();
      continue;
    }
    ASSERT_EQ(failures.size(), 1u);
    const std::string& message = failures.front();
    EXPECT_NE(message.find("signal " + std::to_string(c.status - 128)), std::string::npos) << message;
    EXPECT_NE(message.find("stand-in: drawing frame 120\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\nlog line 4999\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\nlog line 4800\n"), std::string::npos) << message;
    EXPECT_EQ(message.find("\nlog line 4799\n"), std::string::npos) << "200 lines of the log at most";
    EXPECT_LT(message.size(), 2u * 16 * 1024);
  }
}

TEST_F(GameProgramDeath, TheLogIsCutAtALineStartToSixteenKilobytes) {
  // 100 lines of 1000 bytes: the last 16 of them fit in 16 KiB, the 17th from the end is dropped whole.
  std::ofstream log(folder_ / "Log.txt", std::ios::binary);
  for (int i = 0; i < 100; ++i) log << i % 10 << std::string(998, 'x') << "\n";
  log.close();
  const std::string tail = FileTail(folder_ / "Log.txt");
  const size_t note = tail.find("bytes before]\n");
  ASSERT_NE(note, std::string::npos) << tail.substr(0, 80);
  EXPECT_EQ(tail.size() - (note + 14), 16u * 1000);
  EXPECT_EQ(FileTail(folder_ / "none.txt"), "(not there)\n");
}

}  // namespace
