// The records of every event: event commands (integer and text arguments, at most one move route), the pages of
// map events (graphic, start conditions, trigger, movement settings, command list) and move routes, with their
// stored forms in data files and, for move routes, in saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Game_MoveCommand {
  uint8_t code = 0;           // the move command kind
  std::vector<int32_t> args;  // its integer arguments
  std::string text;           // its text argument, taken as stored
  bool operator==(const Game_MoveCommand&) const = default;

};

struct Game_MoveRoute {
  uint8_t moveType = 0;
  uint8_t animSpeed = 3;
  uint8_t moveSpeed = 3;
  uint8_t moveFrequency = 3;
  uint8_t flags = 3;
  uint8_t routeOptions = 2;  // bit value 4: the interpreter waits until the route ends
  std::vector<Game_MoveCommand> commands;

  Game_MoveRoute() = default;
  Game_MoveRoute(const Game_MoveRoute&) = default;
  Game_MoveRoute& operator=(const Game_MoveRoute&) = default;
  // A move copies the six bytes and takes the command list over, leaving the source's list empty.
  Game_MoveRoute(Game_MoveRoute&& other) noexcept;
  Game_MoveRoute& operator=(Game_MoveRoute&& other) noexcept;
  bool operator==(const Game_MoveRoute&) const = default;

};

// A cell a common-event fast form reads or writes, named rather than pointed at: the variable lists, the
// common-event self variables and the database rows it may live in grow, shrink and are replaced (row commands,
// an applied save), so it is found again at each use. `argument` >= 0 names the command's own integer instead.
struct PreparedCell {
  int32_t variableId = 0;
  int32_t commonEvent = -1;
  int32_t argument = -1;
  bool operator==(const PreparedCell&) const = default;
};

struct Game_EventCommand {
  std::vector<int32_t> args = {0};  // args[0] is the command code; -1 ends a list
  uint8_t indent = 0;
  std::vector<std::string> texts;
  std::vector<Game_MoveRoute> routes;  // at most one
  // Filled by the common-event fast forms after loading; never stored in files.
  std::vector<int32_t> preparedInts;
  std::vector<PreparedCell> preparedRefs;
  bool operator==(const Game_EventCommand&) const = default;

  // Integer n (0 is the code); 0 when the command lacks it.
  int32_t Arg(size_t n) const { return n < args.size() ? args[n] : 0; }
};

struct Game_EventPage {
  int32_t tileChip = -1;  // -1: drawn with graphicName
  std::string graphicName;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t blendMode = 0;
  uint8_t trigger = 0;
  uint8_t conditionOps[4] = {0x20, 0x20, 0x20, 0x20};
  int32_t conditionLeft[4] = {0, 0, 0, 0};
  int32_t conditionRight[4] = {0, 0, 0, 0};
  Game_MoveRoute route;
  int32_t commandCount = 0;
  std::vector<Game_EventCommand> commands = std::vector<Game_EventCommand>(1);
  // [0] shadow number, [1] horizontal and [2] vertical hit range; never fewer than three after a load.
  std::vector<uint8_t> extraBytes = std::vector<uint8_t>(3, 0);
  bool operator==(const Game_EventPage&) const = default;

};

// The largest command count a move route may store.
inline constexpr int32_t kMoveRouteMaxCommands = 65536;
// The smallest stored sizes, by which stored counts are tested against the bytes left before anything is sized.
inline constexpr int32_t kMinMoveCommandBytes = 3;   // code, argument count, text length
inline constexpr int32_t kMinMoveRouteBytes = 10;    // six bytes and the command count
inline constexpr int32_t kMinEventCommandBytes = 4;  // argument count, indent, text count, route flag
inline constexpr int32_t kMinEventPageBytes = 1 + 4 + 4 + 4 + 1 + 4 + 16 + 16 + kMinMoveRouteBytes + 4 +
                                              kMinEventCommandBytes + 4 + 1;

// Readers over Game_DataStream. Each gives false when the stored record is damaged: a count that is negative,
// above its form's limit or beyond the bytes left, or a read past the end (the stream's `overrun` is then set,
// so that the enclosing loader fails the file as damaged instead of reading on out of step).
bool ReadEventCommand(Game_EventCommand& command);
bool ReadEventPageGraphic(Game_EventPage& page);
bool ReadEventPage(Game_EventPage& page);
// From Game_DataStream (fromSave false) or Game_SaveStream (fromSave true). A stored command count above 65536
// is refused: false, and the stream is marked damaged (`overrun` or `overflow`) because the commands that follow
// cannot be stepped over.
bool ReadMoveRoute(Game_MoveRoute& route, bool fromSave);
bool ReadMoveCommand(Game_MoveCommand& command, bool fromSave);
// The stored form of a route into Game_SaveStream (honouring `measureOnly`). Argument counts and text lengths
// that do not fit their byte are cut (255 arguments, 254 text bytes) so that the route reads back in step.
bool WriteMoveRoute(const Game_MoveRoute& route);
