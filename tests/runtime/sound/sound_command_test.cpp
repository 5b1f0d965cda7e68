// The sound command over a recording fake of the sound manager's operations: which operation it calls with which
// values for each action, kind and source.
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/sound/sound_command.h"
#include "tests/runtime/interpreter/one_frame_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each fake operation appends one text line here, in call order; Run clears it before every
// command, so a test sees only that command's calls. ExecuteAnswer is what the fake "execute"
// returns: 7 after SetUp, and set to -10 or -2 by tests to steer what the command does next.
std::vector<std::string> Calls;
int ExecuteAnswer = 7;

// Joins the name, each value and then the text with single spaces; an empty text adds nothing. For
// example, Line("play", {0, 3, 60, 0, 0}) gives "play 0 3 60 0 0".
std::string Line(const char* name, std::initializer_list<int> values, const std::string& text = "") {
  std::string line = name;
  for (int v : values) line += " " + std::to_string(v);
  if (!text.empty()) line += " " + text;
  return line;
}

// The lambdas fill SoundCommandCalls in field order (execute, play, preload, release, release
// all), so swapping two entries would record calls under the wrong name. Preload, release and
// release all always answer true.
const SoundCommandCalls kRecording = {
    [](int kind, int fade, int loop, int volume, int tempo, int position, std::string name) {
      Calls.push_back(Line("execute", {kind, fade, loop, volume, tempo, position}, name));
      return ExecuteAnswer;
    },
    [](int kind, int number, int fade, int position, int tag) {
      Calls.push_back(Line("play", {kind, number, fade, position, tag}));
    },
    [](int kind, int row) {
      Calls.push_back(Line("preload", {kind, row}));
      return true;
    },
    [](int kind, int row) {
      Calls.push_back(Line("release", {kind, row}));
      return true;
    },
    [](bool all) {
      Calls.push_back(Line("release all", {all ? 1 : 0}));
      return true;
    },
};

class SoundCommandTest : public ::testing::Test {
 protected:
  // InstallSoundCommand runs before the fake replaces SoundCommandManager. The ten zeroed variable
  // rows of 100 give commands that read operands through variables something to read.
  void SetUp() override {
    InstallSoundCommand();
    SoundCommandManager = kRecording;
    Calls.clear();
    ExecuteAnswer = 7;
    VariableStore = Game_VariableStore();
    VariableStore.variables.assign(10, std::vector<int32_t>(100, 0));
  }
  // Puts back the live operations and the command handlers, so later tests do not run against the
  // recording fake.
  void TearDown() override {
    SoundCommandManager = LiveSoundCommandCalls();
    RestoreCommandHandlers();
    VariableStore = Game_VariableStore();
  }
  // A non-empty text becomes the command's only string operand. One frame runs the single command,
  // and the lines it recorded are returned.
  static std::vector<std::string> Run(std::vector<int32_t> args, std::string text = "") {
    Calls.clear();
    std::vector<std::string> texts;
    if (!text.empty()) texts = {text};
    interpreter_test::RunOneFrame({interpreter_test::Command(std::move(args), std::move(texts))});
    return Calls;
  }
};

// Packs the action into bits 0-3, the kind into bits 4-7, the number into bits 8-23 and the source
// from bit 24. For example, Flags(0, 1, 0xFFFF, 0) is 0x00FFFF10, and Flags(0, 0, 3, 0) is 0x300.
constexpr int32_t Flags(int action, int kind, int number, int source) {
  return action | (kind << 4) | (number << 8) | (source << 24);
}

using Lines = std::vector<std::string>;

TEST_F(SoundCommandTest, EachActionCallsItsOperation) {
  struct Case {
    const char* what;
    std::vector<int32_t> args;
    Lines calls;
  };
  // In each args list, index 0 is the command code and index 1 the flags. The expected lines show
  // that index 2 reaches play as the fade and index 4 as the start position. Index 3 supplies the
  // number under source 1. Index 7 is the tag, but only for kind 2.
  const Case cases[] = {
      {"play music 3", {140, Flags(0, 0, 3, 0), 60}, {"play 0 3 60 0 0"}},
      {"number bits 0xFFFF stay 65535", {140, Flags(0, 1, 0xFFFF, 0), 0}, {"play 1 65535 0 0 0"}},
      {"play with a start position", {140, Flags(0, 0, 2, 0), 10, 0, 500}, {"play 0 2 10 500 0"}},
      {"effect with a tag", {140, Flags(0, 2, 4, 0), 0, 0, 0, 0, 0, 9}, {"play 2 4 0 0 9"}},
      {"music ignores integer 7", {140, Flags(0, 0, 4, 0), 0, 0, 0, 0, 0, 9}, {"play 0 4 0 0 0"}},
      {"number from integer 3", {140, Flags(0, 2, 0, 1), 0, 12}, {"play 2 12 0 0 0"}},
      {"preload", {140, Flags(1, 1, 5, 0)}, {"preload 1 5"}},
      {"release one", {140, Flags(2, 0, 5, 0)}, {"release 0 5"}},
      {"release number -1 from integer 3", {140, Flags(2, 0, 0, 1), 0, -1}, {}},
      {"release all", {140, Flags(3, 2, 0, 0)}, {"release all 0"}},
      {"source 3: number -1", {140, Flags(0, 0, 5, 3)}, {"play 0 -1 0 0 0"}},
  };
  // SCOPED_TRACE labels any failure with the case's description, since every case runs inside one
  // loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.args), c.calls);
  }
}

// Under source 2 the text goes to execute, and its answer (7) is then played as the number. Here
// the execute arguments come from index 2 (fade 30), 7 (loop 1234), 5 (volume 0, sent as 100), 6
// (tempo 80) and 4 (position 250).
TEST_F(SoundCommandTest, FileNamesGoThroughTheManagersRequest) {
  // Volume and tempo 0 become 100; music passes integer 7 as its loop value, sound effects 0.
  EXPECT_EQ(Run({140, Flags(0, 0, 0, 2), 30, 0, 250, 0, 80, 1234}, "bgm.ogg"),
            (Lines{"execute 0 30 1234 100 80 250 bgm.ogg", "play 0 7 30 250 0"}));
  // For kind 2, index 7 (99) reaches play as the tag while execute gets loop 0. Volume 50 comes
  // from index 5, and tempo 0 is sent as 100.
  EXPECT_EQ(Run({140, Flags(0, 2, 0, 2), 0, 0, 0, 50, 0, 99}, "se.wav"),
            (Lines{"execute 2 0 0 50 100 0 se.wav", "play 2 7 0 0 99"}));
  // -10: the manager has handled the request (a reset); nothing more is played.
  ExecuteAnswer = -10;
  EXPECT_EQ(Run({140, Flags(0, 0, 0, 2), 0}, "x.ogg"), (Lines{"execute 0 0 0 100 100 0 x.ogg"}));
  // -2: neither played nor preloaded; a release still goes to the manager.
  ExecuteAnswer = -2;
  EXPECT_EQ(Run({140, Flags(1, 1, 0, 2)}, "y.ogg"), (Lines{"execute 1 0 0 100 100 0 y.ogg"}));
  EXPECT_EQ(Run({140, Flags(2, 1, 0, 2)}, "y.ogg"), (Lines{"execute 1 0 0 100 100 0 y.ogg", "release 1 -2"}));
}

TEST_F(SoundCommandTest, OperandsAreReadThroughVariables) {
  // Operands 2000002 and 2000001 are read through the variables set just above, so play gets fade
  // 45 and number 6.
  SetVariable(2000001, 6);
  SetVariable(2000002, 45);
  EXPECT_EQ(Run({140, Flags(0, 1, 0, 1), 2000002, 2000001}), (Lines{"play 1 6 45 0 0"}));
}

}  // namespace
