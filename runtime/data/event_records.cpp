/*
 * Reads event commands, event pages and move routes from the data stream, and move routes also
 * from and to the save stream. The data-side readers all work on the shared GameDataStream and
 * report damage through its `overrun` flag, so one bad record fails the whole file in the
 * enclosing loader; the save-side readers use GameSaveStream and its `overflow` flag. Each stored
 * count is tested against the bytes left, times the smallest stored size of one element, before
 * any vector is sized. ReadEventPage reads the graphic, then a move route, then each command
 * through ReadEventCommand, which may read one more route.
 */
#include "runtime/data/event_records.h"

#include <utility>

#include "runtime/data/data_stream.h"
#include "runtime/data/loader_support.h"

namespace {

// Page graphic names were copied into 512-byte buffers.
constexpr size_t kGraphicNameLimit = 511;

// A refused count reads nothing past the end, so `overrun` is set here to fail the file all the
// same; the false lets callers return it directly.
bool MarkDamaged() {
  GameDataStream.overrun = true;
  return false;
}

// Data form: code byte, argument-count byte, that many int32 arguments, then a short text. The
// count is tested as four bytes per argument, so 200 arguments need 800 bytes left.
bool ReadMoveCommandFromData(Game_MoveCommand& command) {
  Game_DataStream& stream = GameDataStream;
  command.code = stream.ReadByte();
  const int32_t argCount = stream.ReadByte();
  if (stream.overrun || !stream.CountFits(argCount, 4)) return false;
  command.args.resize(static_cast<size_t>(argCount));
  for (int32_t& arg : command.args) arg = stream.ReadInt32();
  command.text = stream.ReadShortText();
  return !stream.overrun;
}

// Save form, as WriteMoveRoute stores each command. The test runs in int64 so that the product
// cannot overflow, and it sets `overflow` itself because no read has failed yet.
bool ReadMoveCommandFromSave(Game_MoveCommand& command) {
  Game_SaveStream& stream = GameSaveStream;
  uint8_t argCount = 0;
  if (!stream.ReadByte(command.code) || !stream.ReadByte(argCount)) return false;
  if (static_cast<int64_t>(argCount) * 4 > static_cast<int64_t>(stream.size) - stream.position) {
    stream.overflow = true;
    return false;
  }
  command.args.resize(argCount);
  for (int32_t& arg : command.args) {
    if (!stream.ReadInt32(arg)) return false;
  }
  return stream.ReadText(command.text, 1, false);
}

}  // namespace

Game_MoveRoute::Game_MoveRoute(Game_MoveRoute&& other) noexcept
    : moveType(other.moveType),
      animSpeed(other.animSpeed),
      moveSpeed(other.moveSpeed),
      moveFrequency(other.moveFrequency),
      flags(other.flags),
      routeOptions(other.routeOptions),
      commands(std::exchange(other.commands, {})) {}

Game_MoveRoute& Game_MoveRoute::operator=(Game_MoveRoute&& other) noexcept {
  // Without this test a self-move would empty the list: std::exchange clears other.commands, which
  // is this same list.
  if (this == &other) return *this;
  moveType = other.moveType;
  animSpeed = other.animSpeed;
  moveSpeed = other.moveSpeed;
  moveFrequency = other.moveFrequency;
  flags = other.flags;
  routeOptions = other.routeOptions;
  commands = std::exchange(other.commands, {});
  return *this;
}

bool ReadMoveCommand(Game_MoveCommand& command, bool fromSave) {
  return fromSave ? ReadMoveCommandFromSave(command) : ReadMoveCommandFromData(command);
}

// The six bytes are stored in this order in both forms, which differs from the struct's member
// order; WriteMoveRoute writes the same order.
bool ReadMoveRoute(Game_MoveRoute& route, bool fromSave) {
  int32_t count = 0;
  if (fromSave) {
    Game_SaveStream& stream = GameSaveStream;
    uint8_t* fields[6] = {&route.animSpeed, &route.moveSpeed, &route.moveFrequency,
                          &route.moveType,  &route.flags,     &route.routeOptions};
    for (uint8_t* field : fields) {
      if (!stream.ReadByte(*field)) return false;
    }
    if (!stream.ReadInt32(count)) return false;
    // The count must be refused here, before the resize, with `overflow` set, since the commands
    // it announces cannot be stepped over.
    if (count < 0 || count > kMoveRouteMaxCommands ||
        static_cast<int64_t>(count) * kMinMoveCommandBytes > static_cast<int64_t>(stream.size) - stream.position) {
      stream.overflow = true;
      return false;
    }
  } else {
    Game_DataStream& stream = GameDataStream;
    route.animSpeed = stream.ReadByte();
    route.moveSpeed = stream.ReadByte();
    route.moveFrequency = stream.ReadByte();
    route.moveType = stream.ReadByte();
    route.flags = stream.ReadByte();
    route.routeOptions = stream.ReadByte();
    count = stream.ReadInt32();
    if (stream.overrun) return false;
    // MarkDamaged, not a plain false: a refused count has not set `overrun`.
    if (count > kMoveRouteMaxCommands || !stream.CountFits(count, kMinMoveCommandBytes)) return MarkDamaged();
  }
  // A command that fails leaves the route partly read; the false tells the caller to drop it.
  route.commands.resize(static_cast<size_t>(count));
  for (Game_MoveCommand& command : route.commands) {
    if (!ReadMoveCommand(command, fromSave)) return false;
  }
  return true;
}

// Always returns true. The byte order is the one ReadMoveRoute(route, true) reads back.
bool WriteMoveRoute(const Game_MoveRoute& route) {
  Game_SaveStream& stream = GameSaveStream;
  stream.WriteByte(route.animSpeed);
  stream.WriteByte(route.moveSpeed);
  stream.WriteByte(route.moveFrequency);
  stream.WriteByte(route.moveType);
  stream.WriteByte(route.flags);
  stream.WriteByte(route.routeOptions);
  stream.WriteInt32(static_cast<int32_t>(route.commands.size()));
  for (const Game_MoveCommand& command : route.commands) {
    stream.WriteByte(command.code);
    // More than 255 arguments: only the first 255 are written, so that the count byte and the
    // int32s that follow stay in step.
    const size_t argCount = command.args.size() > 255 ? 255 : command.args.size();
    stream.WriteByte(static_cast<uint8_t>(argCount));
    for (size_t i = 0; i < argCount; ++i) stream.WriteInt32(command.args[i]);
    stream.WriteText(command.text, 1);
  }
  return true;
}

// Data form: signed argument count, int32 arguments, indent byte, signed text count, texts, signed
// route flag and, when the flag is 1 or more, one route. Read signed, a count byte above 127 comes
// out negative and CountFits refuses it.
bool ReadEventCommand(Game_EventCommand& command) {
  Game_DataStream& stream = GameDataStream;
  const int32_t argCount = stream.ReadSignedByte();
  if (stream.overrun || !stream.CountFits(argCount, 4)) return MarkDamaged();
  command.args.resize(static_cast<size_t>(argCount));
  for (int32_t& arg : command.args) arg = stream.ReadInt32();
  command.indent = stream.ReadByte();
  const int32_t textCount = stream.ReadSignedByte();
  if (stream.overrun || !stream.CountFits(textCount, 4)) return MarkDamaged();
  command.texts.resize(static_cast<size_t>(textCount));
  for (std::string& text : command.texts) {
    text = stream.ReadText();
    if (stream.overrun) return false;
  }
  const int8_t routeFlag = stream.ReadSignedByte();
  if (stream.overrun) return false;
  if (routeFlag >= 1) {
    command.routes.resize(1);
    if (!ReadMoveRoute(command.routes[0], false)) return MarkDamaged();
  }
  return !stream.overrun;
}

bool ReadEventPageGraphic(Game_EventPage& page) {
  Game_DataStream& stream = GameDataStream;
  page.tileChip = stream.ReadInt32();
  page.graphicName = stream.ReadText();
  // Cut to 511 bytes, never inside a character.
  LimitTextBytes(page.graphicName, kGraphicNameLimit);
  page.direction = stream.ReadByte();
  page.pattern = stream.ReadByte();
  page.opacity = stream.ReadByte();
  page.blendMode = stream.ReadByte();
  return !stream.overrun;
}

// Order: one skipped byte, graphic, trigger, four condition operators, four left and four right
// operands, move route, commands, extra bytes, one skipped byte.
bool ReadEventPage(Game_EventPage& page) {
  Game_DataStream& stream = GameDataStream;
  stream.Skip(1);
  if (!ReadEventPageGraphic(page)) return false;
  page.trigger = stream.ReadByte();
  for (uint8_t& op : page.conditionOps) op = stream.ReadByte();
  for (int32_t& left : page.conditionLeft) left = stream.ReadInt32();
  for (int32_t& right : page.conditionRight) right = stream.ReadInt32();
  if (stream.overrun) return false;
  if (!ReadMoveRoute(page.route, false)) return MarkDamaged();

  // A page's list ends with the end marker; a page without commands has no command to mark.
  const int32_t commandCount = stream.ReadInt32();
  // At least one command is needed, because the last one is overwritten below as the end marker.
  if (stream.overrun || commandCount < 1 || !stream.CountFits(commandCount, kMinEventCommandBytes)) {
    return MarkDamaged();
  }
  page.commandCount = commandCount;
  page.commands.clear();
  page.commands.reserve(static_cast<size_t>(commandCount));
  for (int32_t i = 0; i < commandCount; ++i) {
    page.commands.emplace_back();
    if (!ReadEventCommand(page.commands.back())) return MarkDamaged();
  }
  // The last command's code is forced to -1 so that the list always ends with the end marker,
  // whatever the file stored; a last command without any integer has no code to overwrite and is
  // refused.
  if (page.commands.back().args.empty()) return MarkDamaged();
  page.commands.back().args[0] = -1;

  const int32_t extraCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(extraCount, 1)) return MarkDamaged();
  // The vector only grows, so the three default bytes survive a shorter stored count: a count of 1
  // replaces the shadow number and keeps both hit ranges.
  if (page.extraBytes.size() < static_cast<size_t>(extraCount)) page.extraBytes.resize(static_cast<size_t>(extraCount));
  if (extraCount > 0) stream.ReadBytes(page.extraBytes.data(), extraCount);
  stream.Skip(1);
  return !stream.overrun;
}
