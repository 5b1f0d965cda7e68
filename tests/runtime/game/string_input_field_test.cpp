// The string input field's drawing over recorded library calls: found in the deepest child, its colours from the
// system database (negative items as 0), the font type from the style setting, the position scaled, and nothing
// without a handle.
#include "runtime/game/string_input_field.h"

#include "library/image/color_code.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "tools/zarv-data/kit/database_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Calls;
std::vector<int64_t> Colours;

const StringInputFieldCalls kRecording = {
    [](const int64_t (&colours)[17]) {
      Colours.assign(std::begin(colours), std::end(colours));
      Calls.push_back("colours");
      return 0;
    },
    [](int type) {
      Calls.push_back("font type " + std::to_string(type));
      return 0;
    },
    [](int x, int y, int handle, int candidates) {
      Calls.push_back("draw " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(handle) + " " +
                      std::to_string(candidates));
      return 0;
    },
};

class VariableHost : public Interpreter_HostSeam {
 public:
  std::map<int32_t, int32_t> values;
  bool ReadSystemField(int32_t number, int32_t& value) override {
    value = values.count(number) ? values[number] : 0;
    return true;
  }
};

class StringInputField : public ::testing::Test {
 protected:
  void SetUp() override {
    StringInputFieldDraw = kRecording;
    Calls.clear();
    previousReport_ = ErrorOutput.report;
    ErrorOutput.report = [](const std::string&, const std::string&, const std::string&) {};
    InstallHostSeam(&host_);
    ScreenScale = 2;
    DatabaseBuilder system(DatabaseKind::System);
    DatabaseTypeBuilder type = system.Type(12, "colours");
    type.IntItem("r", 0).IntItem("g", 0).IntItem("b", 0);
    for (int row = 0; row < 13; ++row) type.Row("row", {row == 10 ? -20 : 10, 200, row});
    SystemDatabase = system.Build();
  }
  void TearDown() override {
    StringInputFieldDraw = LibraryStringInputFieldCalls();
    ErrorOutput.report = previousReport_;
    InstallHostSeam(nullptr);
    ScreenScale = 1;
    SystemDatabase = Game_Database();
  }
  // An interpreter whose string input is still open at its end hands the text to its target; these have none.
  static void Close(Game_EventInterpreter& root) {
    for (Game_EventInterpreter* i = &root;; i = &i->children.front()) {
      i->stringInputHandle = 0;
      if (i->children.empty()) break;
    }
  }
  VariableHost host_;
  decltype(ErrorOutput.report) previousReport_ = nullptr;
};

TEST_F(StringInputField, NothingWithoutAHandleInTheDeepestInterpreter) {
  Game_EventInterpreter root;
  root.stringInputHandle = 5;  // only the deepest interpreter's handle counts
  root.children.emplace_back();
  DrawStringInput(root);
  EXPECT_TRUE(Calls.empty());
  Close(root);
}

TEST_F(StringInputField, DrawsTheDeepestChildsFieldInTheGamesColours) {
  Game_EventInterpreter root;
  root.children.emplace_back();
  root.children.front().children.emplace_back();
  root.children.front().children.front().stringInputHandle = 3;  // two levels deep
  host_.values = {{40, 10}, {41, 20}, {42, 2}};
  DrawStringInput(root);
  EXPECT_EQ(Calls, (std::vector<std::string>{"colours", "font type 1", "draw 20 40 3 1"}));
  const int64_t text = GetColorCode(0, 200, 10);  // -20 reads as 0
  const int64_t cursor = GetColorCode(10, 200, 11), mark = GetColorCode(10, 200, 12);
  EXPECT_EQ(Colours, (std::vector<int64_t>{text, text, cursor, text, mark, text, mark, 0, 0, 0, -1, -1, -1, -1, -1,
                                           -1, -1}));
  // An unknown style leaves the font type alone.
  host_.values[42] = 7;
  Calls.clear();
  DrawStringInput(root);
  EXPECT_EQ(Calls, (std::vector<std::string>{"colours", "draw 20 40 3 1"}));
  Close(root);
}

TEST_F(StringInputField, MissingColourRowsDrawBlackWithoutBlamingAnEvent) {
  SystemDatabase = Game_Database();
  Game_EventInterpreter root;
  root.stringInputHandle = 1;
  DatabaseReadError = 0;
  DrawStringInput(root);
  EXPECT_EQ(Colours[0], static_cast<int64_t>(GetColorCode(0, 0, 0)));
  EXPECT_EQ(DatabaseReadError, 0);
  Close(root);
}

}  // namespace
