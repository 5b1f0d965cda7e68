// Event commands, move routes and event pages: written with the kit's stored forms, read back with the
// runtime's readers; the largest counts the forms allow, Japanese texts in code page 932 and UTF-8, and damage.
#include <gtest/gtest.h>

#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/event_records.h"
#include "tools/zarv-data/kit/event_record_writer.h"

namespace {

// Bare records carry no envelope header to set isUtf8, so it is set here directly; every read in
// this file also runs with the same CharacterSetIndex.
void FillStream(std::vector<uint8_t> bytes, bool utf8) {
  GameDataStream.Fill(std::move(bytes));
  GameDataStream.isUtf8 = utf8;
  CharacterSetIndex = 1;
}

// Builds a route whose commands follow i: the code is i mod 40, every third command has args {i,
// -1}, and every fifth has the text "se<i>.ogg" (for i = 15: code 15, args {15, -1}, "se15.ogg").
// Equal counts always give equal routes, so the tests build one route to write and another to
// compare.
Game_MoveRoute SampleRoute(size_t commands) {
  Game_MoveRoute route;
  route.moveType = 2;
  route.animSpeed = 5;
  route.moveSpeed = 6;
  route.moveFrequency = 1;
  route.flags = 0x81;
  route.routeOptions = 4;
  for (size_t i = 0; i < commands; ++i) {
    Game_MoveCommand command;
    command.code = static_cast<uint8_t>(i % 40);
    if (i % 3 == 0) command.args = {static_cast<int32_t>(i), -1};
    if (i % 5 == 0) command.text = "se" + std::to_string(i) + ".ogg";
    route.commands.push_back(std::move(command));
  }
  return route;
}

struct CommandCase {
  const char* name;
  Game_EventCommand command;
};

// Each case stands at an edge: no code at all, Japanese texts with an empty one and a line break,
// the largest counts and widths, and routes from empty to 65536 commands.
std::vector<CommandCase> CommandCases() {
  std::vector<CommandCase> cases;
  {
    Game_EventCommand c;
    c.args = {0};
    cases.push_back({"end marker only", c});
  }
  {
    Game_EventCommand c;
    c.args = {101, 2};
    c.indent = 3;
    c.texts = {"こんにちは、世界！", "", "ＡＢＣ\r\n二行目"};
    cases.push_back({"Japanese texts", c});
  }
  {
    Game_EventCommand c;
    c.args.clear();
    // The args run from -64000000 at i = 0 to 62000378 at i = 126, so both signs and all four
    // bytes of each value are exercised; 127 is the largest count a signed byte holds.
    for (int32_t i = 0; i < 127; ++i) c.args.push_back(i * 1000003 - 64000000);
    for (int32_t i = 0; i < 127; ++i) c.texts.push_back("文" + std::to_string(i));
    c.indent = 255;
    cases.push_back({"127 args and 127 texts", c});
  }
  {
    Game_EventCommand c;
    c.args = {201, 0, -2};
    c.routes.push_back(Game_MoveRoute());
    cases.push_back({"empty route", c});
  }
  {
    Game_EventCommand c;
    c.args = {201};
    Game_MoveRoute route = SampleRoute(1);
    // The widest move command: 255 args and a 254-character text.
    route.commands[0].args.assign(255, 7);
    route.commands[0].text = std::string(254, 'x');
    c.routes.push_back(route);
    cases.push_back({"widest move command", c});
  }
  {
    Game_EventCommand c;
    c.args = {201};
    // 65536 is the largest command count ReadMoveRoute accepts; 65537 is refused below.
    c.routes.push_back(SampleRoute(65536));
    cases.push_back({"65536 move commands", c});
  }
  return cases;
}

TEST(EventCommandRoundTrip, EveryCaseReadsBackInUtf8AndCodePage932) {
  for (bool utf8 : {true, false}) {
    GameFileSettings settings;
    settings.envelope.utf8 = utf8;
    for (const CommandCase& c : CommandCases()) {
      SCOPED_TRACE(std::string(c.name) + (utf8 ? " (UTF-8)" : " (932)"));
      StoredFormWriter out;
      WriteEventCommand(out, c.command, settings);
      // If the reader took one byte too many or too few, this sentinel would not read back intact.
      out.Int32(0x5A5A5A5A);  // what follows must be next in line
      FillStream(out.Take(), utf8);
      Game_EventCommand read;
      ASSERT_TRUE(ReadEventCommand(read));
      EXPECT_EQ(read, c.command);
      EXPECT_EQ(GameDataStream.ReadInt32(), 0x5A5A5A5A);
      EXPECT_FALSE(GameDataStream.overrun);
    }
  }
}

TEST(EventCommandRoundTrip, CodePageTextsAreStoredAsShiftJis) {
  GameFileSettings settings;
  settings.envelope.utf8 = false;
  Game_EventCommand command;
  command.args = {101};
  command.texts = {"あ"};
  StoredFormWriter out;
  WriteEventCommand(out, command, settings);
  // argCount, code, indent, textCount, then length 3 and "あ" as 82 A0 and the terminating 0.
  const std::vector<uint8_t> expected = {1, 101, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0x82, 0xA0, 0, 0};
  // The final 0 is the route flag byte: the command has no route.
  EXPECT_EQ(out.Data(), expected);
}

TEST(EventCommandRead, RouteFlagDecidesWhetherOneRouteFollows) {
  struct Case {
    int8_t flag;
    size_t routes;
  } cases[] = {{2, 1}, {1, 1}, {0, 0}, {-1, 0}, {-128, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    StoredFormWriter out;
    // Arg count 1, code 201, indent 0, text count 0, then the flag as a signed byte: a positive
    // flag means one route follows, and zero or a negative flag means none.
    out.Byte(1).Int32(201).Byte(0).Byte(0).Byte(static_cast<uint8_t>(c.flag));
    if (c.routes == 1) WriteStoredMoveRoute(out, SampleRoute(3));
    // When no route follows, the reader must leave this sentinel in place.
    out.Byte(0xEE);
    FillStream(out.Take(), true);
    Game_EventCommand read;
    ASSERT_TRUE(ReadEventCommand(read));
    ASSERT_EQ(read.routes.size(), c.routes);
    if (c.routes == 1) {
      EXPECT_EQ(read.routes[0], SampleRoute(3));
    }
    EXPECT_EQ(GameDataStream.ReadByte(), 0xEE);
  }
}

TEST(MoveRouteRead, CountAbove65536IsRefusedAndMarksTheFileDamaged) {
  // A count just past the limit, a huge one and a negative one must all be refused.
  for (int32_t count : {65537, 1 << 30, -1}) {
    SCOPED_TRACE(count);
    StoredFormWriter out;
    // Six single bytes precede the int32 count.
    out.Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Byte(6).Int32(count);
    // Enough bytes for 65537 empty move commands, so that only the limit refuses the count.
    for (int i = 0; i < 65537; ++i) out.Byte(0).Byte(0).Byte(0);
    FillStream(out.Take(), true);
    Game_MoveRoute route = SampleRoute(2);
    EXPECT_FALSE(ReadMoveRoute(route, false));
    EXPECT_TRUE(GameDataStream.overrun);
    EXPECT_EQ(route.commands.size(), 2u);  // the route keeps the commands it had
  }
}

TEST(MoveRouteRead, CountBeyondTheBytesLeftIsRefusedBeforeSizingTheList) {
  StoredFormWriter out;
  // The count claims 65536 commands, but only 4 bytes follow. The refusal must come before the
  // list is sized, so the route stays empty.
  out.Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Byte(6).Int32(65536).Byte(0).Byte(0).Byte(1).Byte(0);
  FillStream(out.Take(), true);
  Game_MoveRoute route;
  EXPECT_FALSE(ReadMoveRoute(route, false));
  EXPECT_TRUE(GameDataStream.overrun);
  EXPECT_TRUE(route.commands.empty());
}

TEST(MoveCommandRead, ShortTextsAreTakenAsStoredUpToTheirFirstZero) {
  struct Case {
    std::vector<uint8_t> stored;  // textLength and bytes
    std::string text;
  } cases[] = {{{1, 0}, ""}, {{0}, ""}, {{4, 'a', 'b', 'c', 0}, "abc"}, {{4, 'a', 0, 'c', 0}, "a"},
               {{3, 'x', 'y', 'z'}, "xyz"}, {{3, 0x82, 0xA0, 0}, "\x82\xA0"}};
  for (const Case& c : cases) {
    StoredFormWriter out;
    // Code 9 and no args, then the text under test.
    out.Byte(9).Byte(0).Bytes(c.stored).Byte(0xEE);
    FillStream(out.Take(), false);
    Game_MoveCommand command;
    ASSERT_TRUE(ReadMoveCommand(command, false));
    EXPECT_EQ(command.text, c.text);
    EXPECT_EQ(GameDataStream.ReadByte(), 0xEE);
  }
}

// A page that uses conditions 0 and 3, its own route, a text command, a command with a nested
// route and a closing command with args {-1}, with commandCount matching the three commands.
Game_EventPage SamplePage() {
  Game_EventPage page;
  page.tileChip = 55;
  page.graphicName = "CharaChip/村人.png";
  page.direction = 8;
  page.pattern = 0;
  page.opacity = 128;
  page.blendMode = 2;
  page.trigger = 3;
  page.conditionOps[0] = 0x21;
  page.conditionLeft[0] = 2000010;
  page.conditionRight[0] = 5;
  page.conditionOps[3] = 0x51;
  page.conditionLeft[3] = 1000001;
  page.conditionRight[3] = -7;
  page.route = SampleRoute(4);
  page.commands.resize(3);
  page.commands[0].args = {101, 0};
  page.commands[0].texts = {"やあ"};
  page.commands[1].args = {201};
  page.commands[1].routes.push_back(SampleRoute(2));
  page.commands[2].args = {-1};
  page.commandCount = 3;
  page.extraBytes = {4, 1, 2, 9, 9};
  return page;
}

TEST(EventPageRoundTrip, AWholePageReadsBack) {
  for (bool utf8 : {true, false}) {
    GameFileSettings settings;
    settings.envelope.utf8 = utf8;
    StoredFormWriter out;
    WriteEventPage(out, SamplePage(), settings);
    out.Byte(0xEE);
    FillStream(out.Take(), utf8);
    Game_EventPage read;
    ASSERT_TRUE(ReadEventPage(read));
    EXPECT_EQ(read, SamplePage());
    EXPECT_EQ(GameDataStream.ReadByte(), 0xEE);
  }
}

TEST(EventPageRead, TheLastCommandBecomesTheEndMarkerAndExtraBytesOnlyGrow) {
  GameFileSettings settings;
  Game_EventPage page = SamplePage();
  // A single default command whose code is 0 rather than an end marker.
  page.commands = {Game_EventCommand()};  // one command with code 0
  page.commandCount = 1;
  page.extraBytes = {7};
  StoredFormWriter out;
  WriteEventPage(out, page, settings);
  FillStream(out.Take(), true);
  Game_EventPage read;
  ASSERT_TRUE(ReadEventPage(read));
  ASSERT_EQ(read.commands.size(), 1u);
  // The reader turns the last command into the end marker with args {-1}.
  EXPECT_EQ(read.commands[0].args, std::vector<int32_t>({-1}));
  // The single extra byte comes back followed by zeros to make three bytes, while the five extra
  // bytes of SamplePage read back unchanged in the round-trip test.
  EXPECT_EQ(read.extraBytes, std::vector<uint8_t>({7, 0, 0}));
}

TEST(EventPageRead, DamagedPagesAreRefused) {
  GameFileSettings settings;
  struct Case {
    const char* name;
    void (*damage)(Game_EventPage&);
  } cases[] = {
      {"no commands", [](Game_EventPage& p) { p.commands.clear(); }},
      {"last command without code", [](Game_EventPage& p) { p.commands.back().args.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game_EventPage page = SamplePage();
    c.damage(page);
    StoredFormWriter out;
    WriteEventPage(out, page, settings);
    FillStream(out.Take(), true);
    Game_EventPage read;
    EXPECT_FALSE(ReadEventPage(read));
    // A refused page also sets overrun, marking the stream as damaged.
    EXPECT_TRUE(GameDataStream.overrun);
  }
  // Counts stored as negative signed bytes, and a text whose length runs past the end.
  const std::vector<std::vector<uint8_t>> commands = {
      {0x80, 0, 0, 0},                          // argCount -128
      {1, 0, 0, 0, 0, 0, 0xFF},                 // textCount -1
      {0, 0, 1, 0xFF, 0xFF, 0, 0, 'a', 0},      // text length 65535
      {0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0},     // text length -1
      {0, 0, 0, 1, 3, 3, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},  // route count 2^31 - 1
  };
  // Each byte list is read as a bare command from the start of the stream; all must be refused and
  // set overrun.
  for (const auto& bytes : commands) {
    FillStream(bytes, true);
    Game_EventCommand read;
    EXPECT_FALSE(ReadEventCommand(read));
    EXPECT_TRUE(GameDataStream.overrun);
  }
}

}  // namespace
