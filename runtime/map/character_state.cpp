// A character's save record inside the save stream. Texts carry an int16 length; the groups added by later save
// formats are written and read only from the version that carries them (the stream's format version), and absent
// groups keep their values.
#include "runtime/data/data_stream.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_services.h"

namespace {

// Save-format versions from which each later group of the record is present.
constexpr int16_t kAnimationFlagsVersion = 112;
constexpr int16_t kSecondFlashVersion = 115;
constexpr int16_t kStepSizeVersion = 120;
constexpr int16_t kOpacityChangeVersion = 133;
// The overlay group also carries the fixed frame, the mask flag and the pixel offsets.
constexpr int16_t kOverlaysVersion = 138;
constexpr int16_t kAnimateStandingVersion = 139;

// The smallest stored overlay name: its int16 length.
constexpr int32_t kMinStoredNameBytes = 2;


}  // namespace

// The order of writes must match ReadState field for field, and each later group is gated by the
// same version constant.
void Game_Character::WriteState() const {
  Game_SaveStream& s = GameSaveStream;
  s.WriteInt32(id);
  s.WriteInt32(x);
  s.WriteInt32(y);
  s.WriteInt32(lift);
  s.WriteByte(erased ? 1 : 0);
  s.WriteInt32(tileChip);
  s.WriteText(graphicName, 2);
  s.WriteInt16(opacity);
  s.WriteInt16(blendMode);
  s.WriteInt16(direction);
  s.WriteInt16(pattern);
  s.WriteByte(forcedRoute ? 1 : 0);
  s.WriteByte(passThrough ? 1 : 0);
  WriteMoveRoute(route);
  WriteMoveRoute(savedRoute);
  s.WriteInt16(moveType);
  s.WriteInt16(moveSpeed);
  s.WriteInt16(moveFrequency);
  s.WriteInt16(animSpeed);
  s.WriteInt16(routeIndex);
  s.WriteInt16(savedRouteIndex);
  s.WriteByte(directionFixed ? 1 : 0);
  s.WriteByte(drawOnTop ? 1 : 0);
  s.WriteByte(turnedForRun ? 1 : 0);
  // The reserved list is stored as an int32 count followed by its values.
  s.WriteInt32(static_cast<int32_t>(reservedList.size()));
  for (int32_t v : reservedList) s.WriteInt32(v);
  // The version comes from the stream, so a stream set to an older format leaves out the later
  // groups.
  const int16_t version = s.saveFormatVersion;
  if (version >= kAnimationFlagsVersion) {
    s.WriteByte(walkAnimation ? 1 : 0);
    s.WriteByte(stepAnimation ? 1 : 0);
  }
  if (version >= kSecondFlashVersion) {
    s.WriteInt32(flash2Color);
    s.WriteInt32(flash2Length);
    s.WriteInt32(flash2Position);
    s.WriteInt32(flash2Mode);
  }
  if (version >= kStepSizeVersion) s.WriteInt32(stepSize);
  if (version >= kOpacityChangeVersion) {
    s.WriteInt32(opacityTarget);
    s.WriteInt32(opacityLength);
    s.WriteInt32(opacityFramesLeft);
  }
  if (version >= kOverlaysVersion) {
    // The overlay count is stored as int16, followed by each name.
    s.WriteInt16(static_cast<int16_t>(overlayNames.size()));
    for (const std::string& name : overlayNames) s.WriteText(name, 2);
    s.WriteInt32(fixedFrame);
    s.WriteByte(maskFlag);
    s.WriteInt32(pixelOffsetX);
    s.WriteInt32(pixelOffsetY);
  }
  if (version >= kAnimateStandingVersion) s.WriteInt32(animateStanding);
}

// Returns false at the first failed read; fields read before it keep their new values and the rest
// keep their old ones.
bool Game_Character::ReadState() {
  Game_SaveStream& s = GameSaveStream;
  const int16_t version = s.saveFormatVersion;
  // Fine coordinates are positions times this cell, e.g. a cell of 32 turns x=3 into 96.
  const int32_t cell = 2 * CharacterTileSize();
  if (!s.ReadInt32(id) || !s.ReadInt32(x) || !s.ReadInt32(y)) return false;
  // Damaged positions may be anything: the products wrap instead of overflowing.
  fineX = static_cast<int32_t>(int64_t{x} * cell);
  fineY = static_cast<int32_t>(int64_t{y} * cell);
  std::string name;
  if (!s.ReadInt32(lift) || !s.ReadBool(erased) || !s.ReadInt32(tileChip) || !s.ReadText(name, 2)) return false;
  // The name is passed to SetGraphicName rather than assigned to a field.
  SetGraphicName(name);
  if (!s.ReadInt16(opacity) || !s.ReadInt16(blendMode) || !s.ReadInt16(direction) || !s.ReadInt16(pattern) ||
      !s.ReadBool(forcedRoute) || !s.ReadBool(passThrough)) {
    return false;
  }
  if (!ReadMoveRoute(route, true) || !ReadMoveRoute(savedRoute, true)) return false;
  if (!s.ReadInt16(moveType) || !s.ReadInt16(moveSpeed) || !s.ReadInt16(moveFrequency) || !s.ReadInt16(animSpeed) ||
      !s.ReadInt16(routeIndex) || !s.ReadInt16(savedRouteIndex) || !s.ReadBool(directionFixed) ||
      !s.ReadBool(drawOnTop) || !s.ReadBool(turnedForRun)) {
    return false;
  }
  int32_t count = 0;
  // The count is checked against the stream at 4 bytes per entry before the list is resized.
  if (!s.ReadInt32(count) || !s.CountFits(count, 4)) return false;
  reservedList.resize(static_cast<size_t>(count));
  for (int32_t& v : reservedList) {
    if (!s.ReadInt32(v)) return false;
  }
  if (version >= kAnimationFlagsVersion && (!s.ReadBool(walkAnimation) || !s.ReadBool(stepAnimation))) return false;
  if (version >= kSecondFlashVersion && (!s.ReadInt32(flash2Color) || !s.ReadInt32(flash2Length) ||
                                         !s.ReadInt32(flash2Position) || !s.ReadInt32(flash2Mode))) {
    return false;
  }
  if (version >= kStepSizeVersion && !s.ReadInt32(stepSize)) return false;
  if (version >= kOpacityChangeVersion &&
      (!s.ReadInt32(opacityTarget) || !s.ReadInt32(opacityLength) || !s.ReadInt32(opacityFramesLeft))) {
    return false;
  }
  if (version >= kOverlaysVersion) {
    int16_t overlayCount = 0;
    // Each name takes at least its 2-byte length, which bounds the count before resizing.
    if (!s.ReadInt16(overlayCount) || !s.CountFits(overlayCount, kMinStoredNameBytes)) return false;
    overlayNames.resize(static_cast<size_t>(overlayCount));
    for (int32_t i = 0; i < overlayCount; ++i) {
      std::string overlay;
      if (!s.ReadText(overlay, 2)) return false;
      // Applying the name trims empty names at the end, so the list may end shorter than the count.
      SetOverlayGraphicName(overlay, i + 1);
    }
    if (!s.ReadInt32(fixedFrame) || !s.ReadByte(maskFlag) || !s.ReadInt32(pixelOffsetX) ||
        !s.ReadInt32(pixelOffsetY)) {
      return false;
    }
    // Each pixel of offset adds 4 fine units on top of the position set earlier, e.g. an offset of
    // 3 adds 12.
    fineX = static_cast<int32_t>(fineX + int64_t{4} * pixelOffsetX);
    fineY = static_cast<int32_t>(fineY + int64_t{4} * pixelOffsetY);
  }
  // Older formats keep the character's current animateStanding.
  if (version >= kAnimateStandingVersion && !s.ReadInt32(animateStanding)) return false;
  return true;
}
