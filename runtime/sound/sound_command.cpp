/*
 * Decodes the sound command's packed flag word into action, kind, number and source, and finds the
 * sound number from the word itself, from operand 3, or through a file-name request to the sound
 * manager. It then plays, preloads or releases that number. Every manager call goes through
 * SoundCommandManager, a table of function pointers that starts as the live SoundManager's and can
 * be replaced to record calls. InstallSoundCommand registers the handler under command code 140.
 */
#include "runtime/sound/sound_command.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/sound/sound_manager.h"
#include "runtime/text/marker_conversions.h"
#include "runtime/text/text_code_expansion.h"

namespace {

enum class SoundAction : int32_t { Play = 0, Preload = 1, ReleaseOne = 2, ReleaseAll = 3 };

enum class SoundSource : int32_t { FlagWord = 0, Operand = 1, FileName = 2 };

// The number bits of the flag word hold 16 bits; the sound manager reads 0xFFFF as -1 itself.
constexpr int32_t kNoSound = -1;
// A file-name request that needs nothing further (the manager handled a reset).
constexpr int32_t kRequestDone = -10;
// A number that neither plays nor preloads.
constexpr int32_t kSkipPlay = -2;

// Bits 0-3 hold the action, 4-7 the kind, 8-23 the number and 24-27 the source; e.g. 0x01002312
// gives action 2 (ReleaseOne), kind 1, number 0x23 = 35, source 1 (Operand). Action values 4-15
// match no case in the switch below, so they do nothing.
struct SoundFlags {
  SoundAction action;
  int32_t kind;
  int32_t number;
  int32_t source;
  explicit SoundFlags(int32_t word)
      : action(static_cast<SoundAction>(word & 0x0F)),
        kind((word >> 4) & 0x0F),
        number((word >> 8) & 0xFFFF),
        source((word >> 24) & 0x0F) {}
};

}  // namespace

SoundCommandCalls LiveSoundCommandCalls() {
  SoundCommandCalls calls;
  calls.executeSoundCommand = [](int kind, int fade, int loop, int volume, int tempo, int position,
                                 std::string name) {
    return SoundManager.ExecuteSoundCommand(kind, fade, loop, volume, tempo, position, std::move(name));
  };
  calls.playSound = [](int kind, int number, int fade, int position, int tag) {
    SoundManager.PlaySound(kind, number, fade, position, tag);
  };
  calls.loadListedSound = [](int kind, int row) { return SoundManager.LoadListedSound(kind, row); };
  calls.releaseSound = [](int kind, int row) { return SoundManager.ReleaseSound(kind, row); };
  calls.releaseSounds = [](bool all) { return SoundManager.ReleaseSounds(all); };
  return calls;
}

SoundCommandCalls SoundCommandManager = LiveSoundCommandCalls();

CommandResult CommandSound(Game_EventInterpreter& interpreter) {
  const SoundFlags flags(interpreter.Arg(1));
  const size_t count = interpreter.ArgCount();

  // A source other than 0, 1 or 2 leaves the number at -1.
  int32_t number = kNoSound;
  if (flags.source == static_cast<int32_t>(SoundSource::FlagWord)) {
    number = flags.number;
  } else if (flags.source == static_cast<int32_t>(SoundSource::Operand)) {
    number = interpreter.ArgOperand(3);
    // A release by operand with -1 ends the command without calling the manager.
    if (flags.action == SoundAction::ReleaseOne && number == kNoSound) return CommandResult::Continue;
  }
  // Operand 4 is passed as the start position, and only when at least 5 arguments are present.
  const int32_t v4 = count >= 5 ? interpreter.ArgOperand(4) : 0;

  if (flags.source == static_cast<int32_t>(SoundSource::FileName)) {
    const std::string name = MarkersToTextCodes(ExpandTextCodes(interpreter.Text(0), interpreter.mapEventId,
                                                                interpreter.commonEventId,
                                                                MapSeam().CurrentMapNumber(), true, false, nullptr,
                                                                nullptr, false));
    const int32_t fade = interpreter.ArgOperand(2);
    int32_t v5 = interpreter.ArgOperand(5);
    int32_t v6 = interpreter.ArgOperand(6);
    // A zero volume or tempo operand means 100.
    if (v5 == 0) v5 = 100;
    if (v6 == 0) v6 = 100;
    // Effects take no loop operand; 0 goes in its place.
    const int32_t v7 = flags.kind == kSoundKindEffect ? 0 : interpreter.ArgOperand(7);
    // Arguments go in the manager's order: kind, fade, loop, volume, tempo, position; it returns
    // the scratch row it filled, -1 on failure, or the done code.
    const int32_t result = SoundCommandManager.executeSoundCommand(flags.kind, fade, v7, v5, v6, v4, name);
    // The manager has finished the request itself (a reset, or an update to the sound already
    // playing), so no action follows.
    if (result == kRequestDone) return CommandResult::Continue;
    // Otherwise the returned row, or -1, becomes the number the action below works on.
    number = result;
  }

  switch (flags.action) {
    case SoundAction::Play:
      if (number != kSkipPlay) {
        const int32_t fade = interpreter.ArgOperand(2);
        // The tag is operand 7 only for effects with at least 8 arguments; otherwise 0.
        const int32_t tag = flags.kind == kSoundKindEffect && count >= 8 ? interpreter.ArgOperand(7) : 0;
        SoundCommandManager.playSound(flags.kind, number, fade, v4, tag);
      }
      break;
    case SoundAction::Preload:
      if (number != kSkipPlay) SoundCommandManager.loadListedSound(flags.kind, number);
      break;
    case SoundAction::ReleaseOne: SoundCommandManager.releaseSound(flags.kind, number); break;
    // Passing false keeps handles that are still playing and effects still queued.
    case SoundAction::ReleaseAll: SoundCommandManager.releaseSounds(false); break;
  }
  return CommandResult::Continue;
}

void InstallSoundCommand() { SetCommandHandler(140, CommandSound); }
