/*
 * Serialises move routes, event commands and event pages into a StoredFormWriter in the order the
 * reader takes them. A page writes its own route and then each command, and a command writes at
 * most one route. Counts stored in a single byte are capped before writing, so that each count and
 * the entries written after it agree.
 */
#include "tools/zarv-data/kit/event_record_writer.h"

#include <algorithm>

void WriteStoredMoveRoute(StoredFormWriter& out, const Game_MoveRoute& route) {
  out.Byte(route.animSpeed).Byte(route.moveSpeed).Byte(route.moveFrequency).Byte(route.moveType);
  out.Byte(route.flags).Byte(route.routeOptions);
  out.Int32(static_cast<int32_t>(route.commands.size()));
  for (const Game_MoveCommand& command : route.commands) {
    // The argument count is one byte, so more than 255 arguments are cut to 255 and only those are
    // written.
    const size_t argCount = std::min<size_t>(command.args.size(), 255);
    out.Byte(command.code).Byte(static_cast<uint8_t>(argCount));
    for (size_t i = 0; i < argCount; ++i) out.Int32(command.args[i]);
    out.ShortText(command.text.substr(0, 254));
  }
}

void WriteEventCommand(StoredFormWriter& out, const Game_EventCommand& command, const GameFileSettings& settings) {
  // Argument and text counts are capped at 127, so a command with 130 arguments stores the count
  // 127 followed by its first 127 arguments.
  const size_t argCount = std::min<size_t>(command.args.size(), 127);
  out.Byte(static_cast<uint8_t>(argCount));
  for (size_t i = 0; i < argCount; ++i) out.Int32(command.args[i]);
  out.Byte(command.indent);
  const size_t textCount = std::min<size_t>(command.texts.size(), 127);
  out.Byte(static_cast<uint8_t>(textCount));
  for (size_t i = 0; i < textCount; ++i) WriteGameText(out, command.texts[i], settings);
  // Only the first route is stored, behind a 0 or 1 flag byte; any further routes are dropped.
  out.Byte(command.routes.empty() ? 0 : 1);
  if (!command.routes.empty()) WriteStoredMoveRoute(out, command.routes[0]);
}

void WriteEventPage(StoredFormWriter& out, const Game_EventPage& page, const GameFileSettings& settings) {
  out.Byte(0x79);  // lead byte, skipped by the reader
  out.Int32(page.tileChip);
  WriteGameText(out, page.graphicName, settings);
  out.Byte(page.direction).Byte(page.pattern).Byte(page.opacity).Byte(page.blendMode);
  out.Byte(page.trigger);
  // The condition arrays are written without counts, so their lengths come from the page type
  // alone.
  for (uint8_t op : page.conditionOps) out.Byte(op);
  for (int32_t left : page.conditionLeft) out.Int32(left);
  for (int32_t right : page.conditionRight) out.Int32(right);
  WriteStoredMoveRoute(out, page.route);
  out.Int32(static_cast<int32_t>(page.commands.size()));
  for (const Game_EventCommand& command : page.commands) WriteEventCommand(out, command, settings);
  out.Int32(static_cast<int32_t>(page.extraBytes.size()));
  out.Bytes(page.extraBytes);
  out.Byte(0x7A);  // end byte, skipped
}
