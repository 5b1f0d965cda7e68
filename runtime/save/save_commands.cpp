// Commands 220 (save, load, load for replay), 221 (read a variable of a save) and 222 (write one): the slot or
// file name from the command, the game-folder guard, then the save manager and the save-slot access.
#include "runtime/save/save_commands.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/no_string_text.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/command_path_guard.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/picture/system_state.h"
#include "runtime/save/save_manager.h"
#include "runtime/save/save_slot_variables.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/internal_marker.h"

bool SaveLoadedThisFrame = false;

namespace {

constexpr int32_t kModeSave = 0;
constexpr int32_t kModeLoad = 1;
constexpr int32_t kModeReplay = 2;
constexpr int32_t kCodeRunTransition = 162;
constexpr int32_t kFlagIndirectIdentifier = 0x01;

struct SaveTarget {
  int32_t slot = 0;
  std::string prefix;
};

// The escape marker of a backslash and doubled backslashes both become one backslash.
std::string CleanFileName(std::string name) {
  name = ReplaceAll(name, kBackslashMarkerText, "\\");
  return ReplaceAll(name, "\\\\", "\\");
}

SaveTarget FileTarget(std::string name) { return {0, CleanFileName(std::move(name))}; }

// False when the name could leave the game folder (reported).
bool PathAllowed(const SaveTarget& target) { return AllowCommandPath(target.prefix); }

// Commands 221 and 222: the slot operand and the identifier inside the save.
SaveTarget SlotDataTarget(Game_EventInterpreter& in, int32_t& identifier) {
  SaveTarget target;
  if (IsIntegerVariableId(in.Arg(2))) {
    target = {in.ArgOperand(2), kDefaultSavePrefix};
  } else {
    target = FileTarget(in.ReadStringOperand(in.Arg(2)));
  }
  identifier = in.Arg(3);
  if (in.ArgCount() >= 5 && (in.Arg(4) & kFlagIndirectIdentifier) != 0) identifier = in.ReadOperand(identifier);
  return target;
}

CommandResult CommandSaveLoad(Game_EventInterpreter& in) {
  const std::string name = in.ReadStringOperand(in.Arg(2));
  const SaveTarget target = name == kNoStringText ? SaveTarget{in.ArgOperand(2), kDefaultSavePrefix}
                                                : FileTarget(name);
  if (!PathAllowed(target)) return CommandResult::YieldTrue;
  switch (in.Arg(1)) {
    case kModeSave:
      SaveGame(target.slot, true, target.prefix);
      break;
    case kModeLoad:
      if (in.parallelFlag >= 1) {
        ShowErrorMessage(LocalizeText("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                         GetEventLocationText(), "");
        break;
      }
      // Only read and checked here: the save replaces the interpreter tree this command runs in, so the frame
      // applies it once the pass has unwound (ApplyPendingLoad).
      if (SaveManager.CheckLoad(target.slot, target.prefix)) {
        if (const CommandEntry* transition = FindCommand(kCodeRunTransition)) transition->handler(in);
        SaveLoadedThisFrame = true;
      }
      break;
    case kModeReplay:
      if (SaveManager.LoadSaveFile(target.slot, false, true, target.prefix)) SaveLoadedThisFrame = true;
      break;
    default:
      break;
  }
  return CommandResult::YieldTrue;
}

CommandResult CommandReadSaveData(Game_EventInterpreter& in) {
  int32_t identifier = 0;
  const SaveTarget target = SlotDataTarget(in, identifier);
  if (!PathAllowed(target)) return CommandResult::YieldTrue;
  if (IsIntegerVariableId(in.Arg(1))) {
    in.StoreOperand(in.Arg(1), ReadSaveSlotVariable(target.slot, identifier, target.prefix));
  } else {
    in.StoreStringOperand(in.Arg(1), ReadSaveSlotString(target.slot, identifier, target.prefix));
  }
  return CommandResult::YieldTrue;
}

CommandResult CommandWriteSaveData(Game_EventInterpreter& in) {
  int32_t identifier = 0;
  const SaveTarget target = SlotDataTarget(in, identifier);
  if (!PathAllowed(target)) return CommandResult::YieldTrue;
  if (IsIntegerVariableId(in.Arg(1))) {
    WriteSaveSlotVariable(target.slot, identifier, in.ArgOperand(1), target.prefix);
  } else {
    WriteSaveSlotString(target.slot, identifier, in.ReadStringOperand(in.Arg(1)), target.prefix);
  }
  return CommandResult::YieldTrue;
}

}  // namespace

void InstallSaveCommands() {
  SetCommandHandler(220, CommandSaveLoad);
  SetCommandHandler(221, CommandReadSaveData);
  SetCommandHandler(222, CommandWriteSaveData);
}

void BeginSaveFrame() { SaveLoadedThisFrame = false; }

bool ApplyPendingLoad() {
  if (!SaveManager.ApplyCheckedLoad()) return false;
  // The loaded game starts with an idle main interpreter, whatever its save was doing.
  SystemState.mainInterpreter.ClearExecution();
  return true;
}
