// The effect command: timed effects on a range of pictures, on one character, on the map's zoom and on the mask
// screen. It only sets targets and counters; the per-frame updates belong to their owners.
#include "runtime/picture_table/picture_commands.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_update.h"

#include <algorithm>

namespace {

// CommandEffect takes the target from the low four bits of argument 1.
enum class EffectTarget : int32_t { Pictures = 0, Character = 1, MapZoom = 2, Screen = 3 };

// The kind is eight bits wide, so it ranges from 0 to 255; kinds not listed here reach the default
// case and do nothing.
enum class CharacterEffect : int32_t {
  Flash = 0,
  Shake = 1,
  Flash2 = 2,
  Flash2Mode1 = 3,
  Opacity = 4,
  FixedFrame = 5,
  Lift = 6,
  MoveByPixels = 7,
  AnimateStanding = 8,
  Graphic = 50,
  OverlayGraphic = 51,
};

// CommandEffect passes only kinds 0 to 10 here, so every kind that arrives has a case.
enum class ScreenEffect : int32_t {
  ClearMasks = 0,
  MaskPicturesOn = 1,
  MaskPicturesOff = 2,
  FillMaskBlank = 3,
  FillMaskFull = 4,
  StampMask = 5,
  StampMaskFull = 6,
  MaskCharactersOn = 7,
  MaskCharactersOff = 8,
  MaskMapOn = 9,
  MaskMapOff = 10,
};

// The picture effect kind that clears a picture's mask flag; MaskPicturesOff reaches the same kind
// as 1000 + 2.
constexpr int32_t kPictureEffectMaskOff = 1002;
// Range bounds that ClearMasks passes so that the mask-off effect spans the widest range of
// picture numbers.
constexpr int32_t kLowestPicture = -2147483647;
constexpr int32_t kHighestPicture = 2147483646;

// A character's flash colour: three offsets from -100 to 100, packed as the percentages 100 above them.
int32_t PackColour(int32_t red, int32_t green, int32_t blue) {
  // The sum is done in int64 so that an offset near INT32_MAX cannot overflow. For example,
  // offsets (-100, 0, 100) become percentages (0, 100, 200).
  return PackColourPercents(int64_t{red} + 100, int64_t{green} + 100, int64_t{blue} + 100);
}

// The range of numbers that integers 3 and 4 name, in either order.
struct NumberRange {
  int32_t low, high;
};
NumberRange OperandRange(Game_EventInterpreter& interpreter) {
  const int32_t a = interpreter.ArgOperand(3);
  const int32_t b = interpreter.ArgOperand(4);
  // Putting the values in order means a command that gives 10 and then 3 covers pictures 3 to 10.
  return {std::min(a, b), std::max(a, b)};
}

// Picture effect `kind` on the pictures of the operand range, over the frames of integer 2 with the values of
// integers 5 to 7; the range comes back.
NumberRange EffectOnPictures(Game_EventInterpreter& interpreter, int32_t kind) {
  const NumberRange range = OperandRange(interpreter);
  const int32_t frames = interpreter.ArgOperand(2);
  const int32_t a = interpreter.ArgOperand(5), b = interpreter.ArgOperand(6), c = interpreter.ArgOperand(7);
  ApplyEffectToPictures(range.low, range.high, kind, a, b, c, frames);
  return range;
}

void CharacterEffectOn(Game_EventInterpreter& interpreter, int32_t kind) {
  Game_Character* c = FindCharacter(interpreter.ResolveCharacter(interpreter.Arg(3)));
  if (c == nullptr) return;
  switch (static_cast<CharacterEffect>(kind)) {
    case CharacterEffect::Flash: {
      const int32_t frames = interpreter.ArgOperand(2);
      const int32_t red = interpreter.ArgOperand(5);
      const int32_t green = interpreter.ArgOperand(6);
      const int32_t blue = interpreter.ArgOperand(7);
      c->flashColor = PackColour(red, green, blue);
      // Length and remaining frames both start at the given count.
      c->flashLength = c->flashFrames = frames;
      break;
    }
    case CharacterEffect::Shake: {
      const int32_t frames = interpreter.ArgOperand(2);
      c->shakeX = interpreter.ArgOperand(5);
      c->shakeY = interpreter.ArgOperand(6);
      c->shakeSwings = interpreter.ArgOperand(7);
      // The half period is at least 1, so zero or negative frame counts still give a non-zero
      // timer. The timer is two half periods, capped at INT32_MAX; for example, 10 frames give a
      // timer of 20.
      c->shakeHalfPeriod = std::max(frames, 1);
      c->shakeTimer = static_cast<int32_t>(std::min<int64_t>(int64_t{2} * c->shakeHalfPeriod, INT32_MAX));
      break;
    }
    case CharacterEffect::Flash2:
    case CharacterEffect::Flash2Mode1: {
      const int32_t frames = interpreter.ArgOperand(2);
      const int32_t red = interpreter.ArgOperand(5);
      const int32_t green = interpreter.ArgOperand(6);
      const int32_t blue = interpreter.ArgOperand(7);
      c->flash2Color = PackColour(red, green, blue);
      c->flash2Length = frames;
      c->flash2Position = 0;
      // Kind 3 selects mode 1 and kind 2 selects mode 0; both restart the flash at position 0.
      c->flash2Mode = kind == static_cast<int32_t>(CharacterEffect::Flash2Mode1) ? 1 : 0;
      break;
    }
    case CharacterEffect::Opacity: {
      const int32_t frames = interpreter.ArgOperand(2);
      const int32_t target = interpreter.ArgOperand(5);
      // The new start is computed from the running fade's target, start, frames left and length
      // before any of those four fields is overwritten, so this line must stay first.
      c->opacityStart = InterpInt(c->opacityTarget, c->opacityStart, c->opacityFramesLeft, c->opacityLength);
      c->opacityTarget = target;
      c->opacityFramesLeft = c->opacityLength = frames;
      break;
    }
    case CharacterEffect::FixedFrame: c->fixedFrame = interpreter.ArgOperand(5); break;
    case CharacterEffect::Lift: c->lift = interpreter.ArgOperand(5); break;
    case CharacterEffect::MoveByPixels: {
      const int32_t dy = interpreter.ArgOperand(6);
      const int32_t dx = interpreter.ArgOperand(5);
      c->MoveByPixels(dx, dy);
      break;
    }
    // This reads the raw argument, not an operand, and clamps it, so any negative value becomes 0
    // and any value above 1 becomes 1.
    case CharacterEffect::AnimateStanding: c->animateStanding = std::clamp(interpreter.Arg(5), 0, 1); break;
    case CharacterEffect::Graphic:
      c->SetGraphicName(interpreter.ExpandText(interpreter.Text(0)));
      break;
    case CharacterEffect::OverlayGraphic: {
      const std::string name = interpreter.ExpandText(interpreter.Text(0));
      c->SetOverlayGraphicName(name, interpreter.ArgOperand(5));
      break;
    }
    default: break;
  }
}

void MapZoom(Game_EventInterpreter& interpreter) {
  // The zoom comes from integer 7 and is at least 1, so 0 or a negative zoom becomes 1. The centre
  // comes from integers 5 and 6.
  const int32_t zoom = std::max(interpreter.ArgOperand(7), 1);
  const int32_t frames = interpreter.ArgOperand(2);
  const int32_t x = interpreter.ArgOperand(5);
  const int32_t y = interpreter.ArgOperand(6);
  Game_MapState& m = MapState;
  // zoomFramesLeft and zoomDuration keep the previous zoom's values until the last line, because
  // the start and the centre interpolations below all read them.
  m.zoomStart = InterpInt(m.zoomTarget, m.zoomStart, m.zoomFramesLeft, m.zoomDuration);
  if (m.zoomStart == 100) {
    // An unzoomed view moves its centre at once.
    m.zoomStartX = x;
    m.zoomStartY = y;
  } else {
    m.zoomStartX = InterpInt(m.zoomTargetX, m.zoomStartX, m.zoomFramesLeft, m.zoomDuration);
    m.zoomStartY = InterpInt(m.zoomTargetY, m.zoomStartY, m.zoomFramesLeft, m.zoomDuration);
  }
  m.zoomTargetX = x;
  m.zoomTargetY = y;
  m.zoomTarget = zoom;
  m.zoomDuration = m.zoomFramesLeft = frames;
}

void SetCharacterMasks(Game_EventInterpreter& interpreter, uint8_t flag) {
  const NumberRange range = OperandRange(interpreter);
  auto inRange = [&](int32_t number) { return number >= range.low && number <= range.high; };
  // Numbers -7 to -2 are looked up directly as character numbers.
  for (int32_t number = -7; number <= -2; ++number) {
    if (!inRange(number)) continue;
    if (Game_Character* c = FindCharacter(number)) c->maskFlag = flag;
  }
  // -1 in the range selects the character with the interpreter's map event id, and only when that
  // id is 0 or more.
  if (inRange(-1) && interpreter.mapEventId >= 0) {
    if (Game_Character* c = FindCharacter(interpreter.mapEventId)) c->maskFlag = flag;
  }
  // Map events are matched by their own id, so a range of 1 to 5 flags events 1 to 5.
  for (Game_Event& event : MapState.events) {
    if (inRange(event.id)) event.maskFlag = flag;
  }
}

void ScreenEffectOn(Game_EventInterpreter& interpreter, int32_t kind) {
  switch (static_cast<ScreenEffect>(kind)) {
    case ScreenEffect::ClearMasks: {
      const int32_t frames = interpreter.ArgOperand(2);
      const int32_t a = interpreter.ArgOperand(5), b = interpreter.ArgOperand(6), c = interpreter.ArgOperand(7);
      // Applies the mask-off picture effect across the widest picture range, using the frames from
      // integer 2 and the values from integers 5 to 7. It then deletes the loaded masks and blanks
      // the mask screen.
      ApplyEffectToPictures(kLowestPicture, kHighestPicture, kPictureEffectMaskOff, a, b, c, frames);
      MaskCache.Clear();
      break;
    }
    case ScreenEffect::MaskPicturesOn:
    case ScreenEffect::MaskPicturesOff:
      // Kinds 1001 and 1002 of the pictures set and clear their mask flags.
      EffectOnPictures(interpreter, 1000 + kind);
      break;
    case ScreenEffect::FillMaskBlank: MaskCache.Fill(0); break;
    case ScreenEffect::FillMaskFull: MaskCache.Fill(1); break;
    case ScreenEffect::StampMask:
    case ScreenEffect::StampMaskFull: {
      const int32_t x = interpreter.ArgOperand(5), y = interpreter.ArgOperand(6);
      const std::string name = interpreter.ExpandText(interpreter.Text(0), true);
      // StampMask uses mode 0 and StampMaskFull uses mode 1. The raw argument 7 is passed as the
      // centre flag, and DrawMask centres only when it is 1.
      MaskCache.DrawMask(x, y, kind == static_cast<int32_t>(ScreenEffect::StampMask) ? 0 : 1, interpreter.Arg(7),
                         name);
      break;
    }
    case ScreenEffect::MaskCharactersOn: SetCharacterMasks(interpreter, 1); break;
    case ScreenEffect::MaskCharactersOff: SetCharacterMasks(interpreter, 0); break;
    // Masking the map is a single flag in the system state; the mask cache is not touched.
    case ScreenEffect::MaskMapOn: SystemState.effectValue = 1; break;
    case ScreenEffect::MaskMapOff: SystemState.effectValue = 0; break;
  }
}

}  // namespace

CommandResult CommandEffect(Game_EventInterpreter& interpreter) {
  const int32_t word = interpreter.Arg(1);
  // Argument 1 packs the target in bits 0 to 3 and the kind in bits 4 to 11. For example, 0x23
  // gives target 3 (Screen) and kind 2 (MaskPicturesOff).
  const int32_t target = word & 0x0F;
  const int32_t kind = (word >> 4) & 0xFF;
  switch (static_cast<EffectTarget>(target)) {
    case EffectTarget::Pictures: {
      const NumberRange range = EffectOnPictures(interpreter, kind);
      // Only picture effects are written to the watch log, using the ordered range that
      // EffectOnPictures used.
      LogPictureWatch(range.low, range.high, LocalizeText("Effect"));
      break;
    }
    case EffectTarget::Character: CharacterEffectOn(interpreter, kind); break;
    case EffectTarget::MapZoom:
      // Only kind 0 zooms; any other kind does nothing.
      if (kind == 0) MapZoom(interpreter);
      break;
    case EffectTarget::Screen:
      if (kind <= 10) ScreenEffectOn(interpreter, kind);
      break;
    default: break;
  }
  // Every target ends with YieldTrue, including targets and kinds that did nothing.
  return CommandResult::YieldTrue;
}
