// The save, load and save-data commands run by interpreters: slot and file names, the game-folder guard, the load
// refused in parallel events, a load from deep inside event calls (applied once the interpreters have unwound),
// and the save-slot variables read and written.
#include "save_test_world.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/common_event_file.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/save/save_commands.h"

namespace save_test {
namespace {

constexpr int32_t kSaveLoad = 220;
constexpr int32_t kReadSaveData = 221;
constexpr int32_t kWriteSaveData = 222;
constexpr int32_t kCall = 210;
constexpr int32_t kTrace = 1001;
constexpr int32_t kV = kVariableBase;
constexpr int32_t kS = kStringVariableBase;

std::vector<int32_t>& Trace() {
  static std::vector<int32_t> trace;
  return trace;
}

// The shell's answer to "was a save loaded in this frame", as the game gives it.
class LoadAwareHost : public Interpreter_HostSeam {
 public:
  bool LoadedThisFrame() override { return SaveLoadedThisFrame; }
};

Game_EventCommand Command(std::vector<int32_t> args, std::vector<std::string> texts = {}) {
  Game_EventCommand command;
  command.args = std::move(args);
  command.texts = std::move(texts);
  return command;
}

std::vector<Game_EventCommand> List(std::vector<Game_EventCommand> commands) {
  commands.push_back(Command({-1}));
  return commands;
}

class SaveCommands : public SaveWorld {
 protected:
  LoadAwareHost host_;

  void SetUp() override {
    SaveWorld::SetUp();
    RestoreCommandHandlers();
    InstallSaveCommands();
    SetCommandHandler(kTrace, [](Game_EventInterpreter& in) {
      Trace().push_back(in.Arg(1));
      return CommandResult::Continue;
    });
    InstallHostSeam(&host_);
    Trace().clear();
    BeginSaveFrame();
  }
  void TearDown() override {
    InstallHostSeam(nullptr);
    RestoreCommandHandlers();
    SaveLoadedThisFrame = false;
    CommonEventTable.clear();
    SaveWorld::TearDown();
  }
  // One frame of the main interpreter, then what the frame does after the interpreters' pass.
  void Frame() {
    BeginSaveFrame();
    BeginInterpreterFrame();
    SystemState.mainInterpreter.Update();
    ApplyPendingLoad();
  }
  void RunOnMain(std::vector<Game_EventCommand> list) {
    SystemState.mainInterpreter.mainFlag = true;
    SystemState.mainInterpreter.StartOwnList(List(std::move(list)), -1, -1);
    Frame();
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder_ / name); }
};

TEST_F(SaveCommands, SlotsNamesAndTheGameFolderGuard) {
  SetStringVariable(kS + 2, "MySave.dat");
  SetStringVariable(kS + 3, "../MySave.dat");
  RunOnMain({Command({kSaveLoad, 0, 3}), Command({kSaveLoad, 0, kS + 2}), Command({kSaveLoad, 0, kS + 3})});
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  EXPECT_TRUE(Exists("MySave.dat"));
  EXPECT_FALSE(Exists("../MySave.dat"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].line1, LocalizeText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"));
  EXPECT_EQ(Messages()[0].line2, "../MySave.dat");
}

TEST_F(SaveCommands, ALoadInAParallelEventIsRefused) {
  PlaySomeGame();
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  SetVariable(kV + 3, 1);
  Game_EventInterpreter parallel;
  parallel.parallelFlag = 1;
  parallel.StartOwnList(List({Command({kSaveLoad, 1, 1}), Command({kTrace, 5})}), -1, -1);
  BeginInterpreterFrame();
  parallel.Update();
  ApplyPendingLoad();
  EXPECT_FALSE(SaveLoadedThisFrame);
  EXPECT_EQ(GetVariable(kV + 3), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].line1, LocalizeText("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"));
  EXPECT_EQ(Trace(), (std::vector<int32_t>{5}));
}

TEST_F(SaveCommands, ALoadTwoCallsDeepIsAppliedAfterThePass) {
  PlaySomeGame();
  PictureTable.entries.clear();  // no picture file to load again
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  SetVariable(kV + 3, 1);
  // Common event 0 calls 1, which calls 2, which loads; nothing after the load runs in this frame.
  CommonEventTable.assign(3, Game_CommonEvent());
  CommonEventTable[0].commands = List({Command({kCall, 500001, 0}), Command({kTrace, 0})});
  CommonEventTable[1].commands = List({Command({kCall, 500002, 0}), Command({kTrace, 1})});
  CommonEventTable[2].commands = List({Command({kSaveLoad, 1, 1}), Command({kTrace, 2})});
  VariableStore.Reset();
  RunOnMain({Command({kCall, 500000, 0}), Command({kTrace, 9})});
  EXPECT_TRUE(SaveLoadedThisFrame);
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(GetVariable(kV + 3), 42);
  EXPECT_EQ(player_.x, 4);
  EXPECT_EQ(SystemState.lastSaveSlot, 1);
  EXPECT_FALSE(SystemState.mainInterpreter.IsRunning());
  EXPECT_TRUE(SystemState.mainInterpreter.children.empty());
  EXPECT_TRUE(Messages().empty());
  // The next frame clears the flag and the loaded game goes on with an idle main interpreter.
  Frame();
  EXPECT_FALSE(SaveLoadedThisFrame);
  EXPECT_TRUE(Trace().empty());
}

TEST_F(SaveCommands, AFailedLoadChangesNothingAndSetsNoFlag) {
  SetVariable(kV + 3, 1);
  RunOnMain({Command({kSaveLoad, 1, 7}), Command({kTrace, 3})});
  EXPECT_FALSE(SaveLoadedThisFrame);
  EXPECT_EQ(GetVariable(kV + 3), 1);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{3}));
}

TEST_F(SaveCommands, SaveDataReadAndWritten) {
  PlaySomeGame();
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  SetVariable(kV + 5, 777);
  SetVariable(kV + 10, kV + 3);  // the identifier inside the save, read indirectly
  RunOnMain({
      Command({kWriteSaveData, kV + 5, 1, kV + 3}),
      Command({kReadSaveData, kV + 6, 1, kV + 10, 1}),  // integer 3 names the identifier's variable
      Command({kReadSaveData, kS + 4, 1, kS + 1}),
      Command({kWriteSaveData, kV + 5, 2, kV + 3}),      // a slot without a file gets one
  });
  EXPECT_EQ(GetVariable(kV + 6), 777);
  EXPECT_EQ(GetStringVariable(kS + 4), "こんにちは");
  EXPECT_TRUE(Exists("Save/SaveData02.sav"));
  EXPECT_TRUE(Messages().empty());
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(1, kV + 3, kDefaultSavePrefix), 777);
}

}  // namespace
}  // namespace save_test
