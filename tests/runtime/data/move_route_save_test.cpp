// Move routes in the save stream: written with WriteMoveRoute (measured, then stored), read with ReadMoveRoute;
// cut streams set the overflow flag.
#include <gtest/gtest.h>

#include "runtime/data/data_stream.h"
#include "runtime/data/event_records.h"

namespace {

// Fields 1 to 6, then `count` commands where command i has code i mod 256, i % 4 arguments each
// equal to i, and a text only when i is odd, so commands differ in width.
Game_MoveRoute SampleRoute(size_t count) {
  Game_MoveRoute route;
  route.moveType = 1;
  route.animSpeed = 2;
  route.moveSpeed = 3;
  route.moveFrequency = 4;
  route.flags = 5;
  route.routeOptions = 6;
  for (size_t i = 0; i < count; ++i) {
    Game_MoveCommand command;
    command.code = static_cast<uint8_t>(i);
    command.args.assign(i % 4, static_cast<int32_t>(i));
    command.text = i % 2 ? "効果音.ogg" : "";
    route.commands.push_back(command);
  }
  return route;
}

// With BeginWrite(true), WriteMoveRoute only measures and leaves the size in position; the second
// pass writes into a buffer of exactly that size and must end at the same position without
// overflow.
std::vector<uint8_t> Write(const Game_MoveRoute& route) {
  GameSaveStream.BeginWrite(true);
  WriteMoveRoute(route);
  const int32_t size = GameSaveStream.position;
  GameSaveStream.BeginWrite(false, size);
  WriteMoveRoute(route);
  EXPECT_EQ(GameSaveStream.position, size);
  EXPECT_FALSE(GameSaveStream.overflow);
  std::vector<uint8_t> bytes = GameSaveStream.buffer;
  GameSaveStream.Release();
  return bytes;
}

TEST(MoveRouteSave, RoundTripsOfATableOfRoutes) {
  Game_MoveRoute widest = SampleRoute(1);
  widest.commands[0].args.assign(255, -9);
  widest.commands[0].text = std::string(254, 'w');
  // The default route, a short route, one command at the widest stored sizes (255 arguments and a
  // 254-byte text), and 65536 commands, the largest count that is read.
  const Game_MoveRoute cases[] = {Game_MoveRoute(), SampleRoute(3), widest, SampleRoute(65536)};
  for (const Game_MoveRoute& route : cases) {
    GameSaveStream.Fill(Write(route));
    Game_MoveRoute read;
    EXPECT_TRUE(ReadMoveRoute(read, true));
    EXPECT_EQ(read, route);
    // The reader must consume every byte that was written.
    EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
    EXPECT_FALSE(GameSaveStream.overflow);
  }
  GameSaveStream.Release();
}

TEST(MoveRouteSave, TooWideCommandsAreCutSoThatTheRouteReadsBackInStep) {
  Game_MoveRoute route = SampleRoute(2);
  // 300 arguments and a 400-byte text are more than a command stores; the writer cuts them to 255
  // and 254, so the lengths the reader sees still match the bytes that follow.
  route.commands[0].args.assign(300, 1);
  route.commands[0].text = std::string(400, 't');
  GameSaveStream.Fill(Write(route));
  Game_MoveRoute read;
  ASSERT_TRUE(ReadMoveRoute(read, true));
  EXPECT_EQ(read.commands[0].args.size(), 255u);
  EXPECT_EQ(read.commands[0].text.size(), 254u);
  EXPECT_EQ(read.commands[1], route.commands[1]);
  EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
  GameSaveStream.Release();
}

TEST(MoveRouteSave, CutStreamsSetOverflowAndFail) {
  const std::vector<uint8_t> bytes = Write(SampleRoute(4));
  // Every prefix shorter than the whole stream, including the empty one, must fail and set
  // overflow.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    GameSaveStream.Fill(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    Game_MoveRoute read;
    EXPECT_FALSE(ReadMoveRoute(read, true));
    EXPECT_TRUE(GameSaveStream.overflow);
    if (cut == 3) {
      // Cut after the third byte: the first three fields are set, the rest keep their defaults.
      EXPECT_EQ(read.animSpeed, 2);
      EXPECT_EQ(read.moveSpeed, 3);
      EXPECT_EQ(read.moveFrequency, 4);
      EXPECT_EQ(read.moveType, Game_MoveRoute().moveType);
    }
  }
  GameSaveStream.Release();
}

TEST(MoveRouteSave, CountAbove65536OrBeyondTheBytesIsRefused) {
  for (int32_t count : {65537, -1, 65536}) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    // After the six one-byte fields, bytes 6 to 9 hold the count as a little-endian int32, so -1
    // arrives as 0xFFFFFFFF; 65536 fails here only because 30 bytes are far too few.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * k)));
    bytes.resize(bytes.size() + 30, 0);  // far fewer than the count needs
    GameSaveStream.Fill(bytes);
    Game_MoveRoute read = SampleRoute(1);
    EXPECT_FALSE(ReadMoveRoute(read, true));
    EXPECT_TRUE(GameSaveStream.overflow);
    // A refused read leaves the route's earlier command list untouched.
    EXPECT_EQ(read.commands.size(), 1u);
  }
  GameSaveStream.Release();
}

TEST(MoveRouteSave, MovesTakeTheCommandListAndCopyTheBytes) {
  Game_MoveRoute source = SampleRoute(3);
  Game_MoveRoute moved(std::move(source));
  EXPECT_EQ(moved, SampleRoute(3));
  // Moving empties the source's commands but copies the one-byte fields, so routeOptions is still
  // 6.
  EXPECT_TRUE(source.commands.empty());
  EXPECT_EQ(source.routeOptions, 6);
  Game_MoveRoute assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned, SampleRoute(3));
  EXPECT_TRUE(moved.commands.empty());
  Game_MoveRoute& self = assigned;
  // Move-assigning a route to itself must leave it whole.
  assigned = std::move(self);
  EXPECT_EQ(assigned, SampleRoute(3));
}

}  // namespace
