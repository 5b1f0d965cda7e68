#include "tools/zarv-data/kit/map_save_writer.h"

#include "runtime/data/data_stream.h"
#include "runtime/data/event_records.h"

void WriteCharacterRecord(const Game_Character& c, int16_t version) {
  Game_SaveStream& s = GameSaveStream;
  s.WriteInt32(c.id);
  s.WriteInt32(c.x);
  s.WriteInt32(c.y);
  s.WriteInt32(c.lift);
  s.WriteByte(c.erased);
  s.WriteInt32(c.tileChip);
  s.WriteText(c.graphicName, 2);
  s.WriteInt16(c.opacity);
  s.WriteInt16(c.blendMode);
  s.WriteInt16(c.direction);
  s.WriteInt16(c.pattern);
  s.WriteByte(c.forcedRoute);
  s.WriteByte(c.passThrough);
  WriteMoveRoute(c.route);
  WriteMoveRoute(c.savedRoute);
  for (int16_t v : {c.moveType, c.moveSpeed, c.moveFrequency, c.animSpeed, c.routeIndex, c.savedRouteIndex}) {
    s.WriteInt16(v);
  }
  s.WriteByte(c.directionFixed);
  s.WriteByte(c.drawOnTop);
  s.WriteByte(c.turnedForRun);
  s.WriteInt32(static_cast<int32_t>(c.reservedList.size()));
  for (int32_t v : c.reservedList) s.WriteInt32(v);
  if (version >= 112) {
    s.WriteByte(c.walkAnimation);
    s.WriteByte(c.stepAnimation);
  }
  if (version >= 115) {
    for (int32_t v : {c.flash2Color, c.flash2Length, c.flash2Position, c.flash2Mode}) s.WriteInt32(v);
  }
  if (version >= 120) s.WriteInt32(c.stepSize);
  if (version >= 133) {
    for (int32_t v : {c.opacityTarget, c.opacityLength, c.opacityFramesLeft}) s.WriteInt32(v);
  }
  if (version >= 138) {
    s.WriteInt16(static_cast<int16_t>(c.overlayNames.size()));
    for (const std::string& name : c.overlayNames) s.WriteText(name, 2);
    s.WriteInt32(c.fixedFrame);
    s.WriteByte(c.maskFlag);
    s.WriteInt32(c.pixelOffsetX);
    s.WriteInt32(c.pixelOffsetY);
  }
  if (version >= 139) s.WriteInt32(c.animateStanding);
}

void WriteMapStateRecord(const Game_MapState& state, int16_t version, bool storeLayers) {
  Game_SaveStream& s = GameSaveStream;
  const int32_t width = state.mapData.header.width, height = state.mapData.header.height;
  s.WriteInt32(state.mapId);
  s.WriteInt32(state.scrollX);
  s.WriteInt32(state.scrollY);
  if (version >= 105) {
    s.WriteInt32(width);
    s.WriteInt32(height);
    if (!storeLayers) {
      s.WriteInt32(-1);
    } else {
      for (const auto& layer : state.mapData.layers) {
        for (const auto& column : layer) {
          for (int32_t value : column) s.WriteInt32(value);
        }
      }
    }
  }
  s.WriteText(state.baseChipGraphic);
  const int names = version < 115 ? 7 : version < 138 ? 15 : 31;
  for (int i = 0; i < names; ++i) s.WriteText(state.autotileGraphics[i]);
  s.WriteInt32(static_cast<int32_t>(state.flagTable.size()));
  for (int32_t flags : state.flagTable) {
    if (version >= 100) {
      s.WriteInt32(flags);
    } else {
      s.WriteByte(static_cast<uint8_t>(flags));
    }
  }
  s.WriteInt32(static_cast<int32_t>(state.events.size()));
  for (const Game_Event& event : state.events) WriteCharacterRecord(event, version);
  if (version >= 114) {
    for (int32_t v : {state.zoomTargetX, state.zoomStartX, state.zoomTargetY, state.zoomStartY, state.zoomTarget,
                      state.zoomStart, state.zoomDuration, state.zoomFramesLeft, state.zoomCurrentX,
                      state.zoomCurrentY, state.zoomCurrent}) {
      s.WriteInt32(v);
    }
  }
  s.WriteInt32(static_cast<int32_t>(state.reservedList.size()));
  for (int32_t v : state.reservedList) s.WriteInt32(v);
}

std::vector<uint8_t> MakeSaveRecord(void (*write)(const void* record, int16_t version), const void* record,
                                    int16_t version) {
  Game_SaveStream& s = GameSaveStream;
  s.saveFormatVersion = version;
  s.BeginWrite(true);
  write(record, version);
  const int32_t size = s.position;
  s.BeginWrite(false, size);
  write(record, version);
  std::vector<uint8_t> bytes = s.buffer;
  s.Release();
  return bytes;
}
