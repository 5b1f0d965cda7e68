// libFuzzer target: a text file read by the string operation, through the command as a game runs it, then cut
// line by line or character by character as games take such a file apart. Input: one byte of options (bits 0-1:
// the encoding operand 0, 1 or 2, or 3 for a command without one; bit 2: the game's texts are UTF-8; bits 3-5:
// the character-set row; bit 6: the text is stored into an integer variable, as its leading number; bit 7: test
// play, whose reports are on), one byte choosing the operator that then takes the stored text apart, then the
// file's bytes, which lie at "Fuzz.txt" in a game folder of the target's own. The bytes go through the
// whole-file read, the byte-order mark and encoding choice, the code-page conversion, the text-code expansion of
// the stored text and the store. Inputs worth keeping go to tests/fixtures/fuzz/string_file_read/.
#include "fuzz/fuzz_scratch.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/runtime_globals.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStringOperation = 122;
constexpr int32_t kIntegerVariable0 = 2000000;
constexpr int32_t kStringVariable0 = 3000000;
constexpr int32_t kStringVariable1 = 3000001;
constexpr int32_t kModifier = 1 << 18;

void IgnoreExit(int) {}

Game_EventCommand Command(std::vector<int32_t> args, std::vector<std::string> texts = {}) {
  Game_EventCommand command;
  command.args = std::move(args);
  command.texts = std::move(texts);
  return command;
}

// The second command's flags: an operator over string variable 1 (source kind 1), which holds the file's text.
int32_t TakeApartFlags(uint8_t choice) {
  static constexpr int32_t kFlags[] = {
      (2 << 8) | 1,              // copy the first line
      (3 << 8) | 1,              // cut the first line, the rest written back
      (4 << 8) | 1,              // cut the first character
      (1 << 8) | 1 | kModifier,  // cut the last character
      (0 << 8) | 1 | kModifier,  // assign without control markers
      (10 << 8) | 1,             // the part of string variable 0 before the text
      (11 << 8) | 1,             // and after it
      (8 << 8) | 1,              // every occurrence of the text removed from string variable 0
  };
  return kFlags[choice % (sizeof kFlags / sizeof kFlags[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path made = fuzz::ScratchFolder() / "string_file_game";
    std::filesystem::create_directories(made);
    SetGameExitHook(IgnoreExit);
    RestoreCommandHandlers();
    return made;
  }();
  if (size < 2) return 0;
  const uint8_t options = data[0];
  {
    std::ofstream out(folder / "Fuzz.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  ExeFolder = folder.string() + "/";
  GameBasicInfo = Game_BasicInfo();
  GameBasicInfo.gameDataIsUtf8 = (options & 4) != 0 ? 1 : 0;
  CharacterSetIndex = (options >> 3) & 7;
  TestPlay = (options & 0x80) != 0 ? 1 : 0;
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
  VariableStore.strings.resize(2);
  VariableStore.strings[0] = "before=after";

  std::vector<int32_t> read = {kStringOperation, (options & 0x40) != 0 ? kIntegerVariable0 : kStringVariable1,
                               5 << 8, 0};
  if ((options & 3) != 3) read.push_back(options & 3);
  std::vector<Game_EventCommand> list;
  list.push_back(Command(read, {"Fuzz.txt"}));
  list.push_back(Command({kStringOperation, kStringVariable0, TakeApartFlags(data[1]), kStringVariable1}));
  list.push_back(Command({kCodeEndOfEvent}));
  InterpreterFrame = Interpreter_FrameState();
  Game_EventInterpreter interpreter;
  interpreter.StartOwnList(std::move(list), -1, -1);
  // Each string operation may end its frame.
  for (int frame = 0; frame < 4 && interpreter.IsRunning(); ++frame) {
    BeginInterpreterFrame();
    interpreter.Update();
  }

  CharacterSetIndex = 1;
  TestPlay = 0;
  return 0;
}
