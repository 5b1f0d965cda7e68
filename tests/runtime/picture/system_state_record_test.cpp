// The system state's save record: the version-139 layout written and read back, records of older format versions
// built here byte by byte from the stored layout, and damaged records.
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_model.h"
#include "runtime/picture/system_state.h"
#include "runtime/text/marker_conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stored record, item by item, little-endian.
class RecordBytes {
 public:
  void Byte(uint8_t v) { bytes.push_back(v); }
  void I16(int16_t v) { Raw(static_cast<uint16_t>(v), 2); }
  void I32(int32_t v) { Raw(static_cast<uint32_t>(v), 4); }
  void F32(float v) { I32(std::bit_cast<int32_t>(v)); }
  void S16(const std::string& s) {
    I16(static_cast<int16_t>(s.size() + 1));
    Text(s);
  }
  void S32(const std::string& s) {
    I32(static_cast<int32_t>(s.size() + 1));
    Text(s);
  }
  std::vector<uint8_t> bytes;

 private:
  void Raw(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
};

// A text with display markers in the two-byte form of saves before version 125.
const std::string kShortMarkerText = std::string("a\x01") + "\x05" + "b";

// The record of `version` as the stored layout gives it, with distinct values in every item.
std::vector<uint8_t> BuildRecord(int version) {
  RecordBytes b;
  b.Byte(1);
  b.Byte(2);
  b.I32(3600);   // playTimeSeconds
  b.I32(7);      // reservedInt0
  b.I32(4);      // currentMusicNumber
  b.I32(3);      // currentBackgroundSoundNumber
  b.F32(0.5f);   // drawStep
  b.I32(1);      // frameSkipLevel
  b.I32(9);      // reservedInt1
  for (int i = 0; i < 7; ++i) b.I32(11 + i);  // messageSettings, choiceSettings
  b.I32(18);     // choiceLimit
  for (int i = 0; i < 9; ++i) b.I16(static_cast<int16_t>(-40 + i));  // toneCurrent, toneTarget, tonePrevious
  b.I16(10);     // toneFramesLeft
  b.I16(11);     // toneDuration
  for (int i = 0; i < 3; ++i) b.I16(static_cast<int16_t>(12 + i));  // flashColor
  b.I16(15);
  b.I16(16);
  b.I32(22);     // messageFontSize
  for (int i = 0; i < 6; ++i) b.I32(i + 1);  // panoramaSettings, fogSettings
  b.I32(7);      // fogDrawValue
  b.I32(200);    // fogOpacity
  b.Byte(1);     // eventControlFlag
  b.I16(3);      // partyValue
  b.I32(20);     // keyRepeatDelay
  b.I32(6);      // keyRepeatInterval
  b.I16(300);
  b.I16(130);
  b.I16(140);
  b.I16(380);
  b.I32(60);     // messageSpeed
  b.I32(5000);   // pictureTextSpeed
  b.I32(2);      // messageValueC
  b.Byte(0);     // choiceFlag
  if (version <= 96) b.I32(0x0BADF00D);  // the obsolete value
  b.I32(77);     // moveValue
  if (version >= 98) {
    b.I32(21);
    b.I32(23);
  }
  if (version >= 100) {
    b.I32(31);
    b.I32(32);
    b.Byte(33);
    b.I32(2);
    b.S32("Alice");
    b.S32("Bob");
    b.I32(2);
    b.I32(40);
    b.I32(41);
    for (int i = 0; i < 5; ++i) b.I32(50 + i);  // systemValue22 .. inputWaitB
  }
  if (version >= 101) {
    for (int v : {100, 200, 101, 201, 102, 202}) b.I32(v);  // pad buttons 0, 3, 1, 4, 2, 5
  }
  if (version >= 102) b.I16(4);
  if (version >= 103) {
    b.S16("first");
    b.S16("second");
  }
  if (version >= 104) b.I32(1234);
  if (version >= 106) {
    b.I32(80);
    b.I32(70);
    b.I32(60);
  }
  if (version >= 108) {
    b.S16("Music/town.ogg");
    for (int i = 0; i < 3; ++i) b.I32(90 + i);
    b.S16("Sound/rain.ogg");
    for (int i = 0; i < 3; ++i) b.I32(95 + i);
  }
  if (version >= 109) {
    b.S16("panorama.png");
    b.S16(kShortMarkerText);
    b.Byte(1);  // mouseCursorShown
  }
  if (version >= 110) b.Byte(0);
  if (version >= 119) {
    b.S16("two");
    b.S16("four");
    b.S16("three");
  }
  if (version >= 121) b.I32(121);
  if (version >= 122) b.I32(122);
  if (version >= 124) b.I32(124);
  if (version >= 126) b.I32(126);
  if (version >= 128) b.I32(128);
  if (version >= 129) {
    b.I32(1);
    b.I32(129);
  }
  if (version >= 130) b.I32(130);
  if (version >= 131) b.I32(131);
  if (version >= 132) {
    for (int i = 0; i < 4; ++i) b.I32(132 + i);
  }
  if (version >= 134) b.Byte(0);
  if (version >= 136) b.Byte(0);
  if (version >= 137) {
    b.I32(137);
    b.I32(0);  // filterActive: no filter screen is needed here
    b.I32(1);
    b.I32(0);
    for (int i = 0; i < 24; ++i) b.I32(1000 + i);
  }
  if (version >= 138) {
    b.I32(138);
    b.I32(14);
    b.I32(15);
    b.I32(1);  // messageLanguage
    b.S32("reserved");
    b.I32(5);
    for (const char* name : {"A", "B", "C", "D", "E"}) b.S32(name);
  }
  return std::move(b.bytes);
}

class SystemStateRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDatabase_ = SystemDatabase;
    savedLanguage_ = MessageLanguage;
    // Fifteen rows in the music and background-sound lists: numbers from 5 up are the scratch rows.
    SystemDatabase.tables.resize(3);
    SystemDatabase.tables[1].rows.Resize(15);
    SystemDatabase.tables[2].rows.Resize(15);
  }
  void TearDown() override {
    SystemDatabase = savedDatabase_;
    MessageLanguage = savedLanguage_;
  }

  static Game_SaveStream ReadingStream(std::vector<uint8_t> bytes, int version) {
    Game_SaveStream s;
    s.Fill(std::move(bytes));
    s.saveFormatVersion = static_cast<int16_t>(version);
    return s;
  }
  static std::vector<uint8_t> Written(const Game_SystemState& state) {
    Game_SaveStream s;
    s.BeginWrite(true);
    EXPECT_TRUE(state.WriteState(s));
    const int32_t measured = s.position;
    s.BeginWrite(false, measured);
    EXPECT_TRUE(state.WriteState(s));
    EXPECT_EQ(s.position, measured);
    EXPECT_FALSE(s.overflow);
    return s.buffer;
  }

  Game_Database savedDatabase_;
  int savedLanguage_ = 0;
};

TEST_F(SystemStateRecord, Version139ReadsAndWritesBackTheSameBytes) {
  const std::vector<uint8_t> stored = BuildRecord(139);
  Game_SaveStream s = ReadingStream(stored, 139);
  Game_SystemState state;
  state.partySlots.clear();  // a list keeps its entries beyond the stored count, and would write them
  ASSERT_TRUE(state.ReadState(s));
  EXPECT_EQ(s.position, static_cast<int32_t>(stored.size()));
  const std::vector<uint8_t> written = Written(state);
  ASSERT_EQ(written.size(), stored.size());
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(written[i], stored[i]) << "at byte " << i;
  // A few fields by name, where the order of the stored items differs from the order of the fields.
  EXPECT_EQ(state.padButtons, (std::array<int32_t, 6>{100, 101, 102, 200, 201, 202}));
  EXPECT_EQ(state.systemTexts[2], "two");
  EXPECT_EQ(state.systemTexts[3], "three");
  EXPECT_EQ(state.systemTexts[4], "four");
  EXPECT_EQ(state.filterABlurTarget, 1003);
  EXPECT_EQ(state.filterAFramesLeft, 1004);
  EXPECT_EQ(state.filterAHuePrevious, 1012);
  EXPECT_EQ(state.filterBBlurDuration, 1023);
  EXPECT_EQ(state.drawStep, 0.5f);
  EXPECT_EQ(state.fontNames, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(state.systemTexts[1], kShortMarkerText);  // version 125 and later keep the markers as stored
}

TEST_F(SystemStateRecord, OlderVersionsReadTheirItemsAndKeepTheRest) {
  const Game_SystemState defaults;
  const std::string converted = ConvertShortMarkers(kShortMarkerText);
  ASSERT_NE(converted, kShortMarkerText);
  struct Case {
    int version;
    int32_t moveValue, systemValue21, dispatchValueA, padButton3, musicVolume, moveCommandValue, screenYValue;
  };
  const Case cases[] = {
      // Version 96 carries an obsolete value after choiceFlag that is skipped.
      {96, 77, 0, -1, 16, 100, 0, 0},
      {100, 77, 21, 31, 16, 100, 0, 0},
      {101, 77, 21, 31, 200, 100, 0, 0},
      {119, 77, 21, 31, 200, 80, 0, 0},
      {124, 77, 21, 31, 200, 80, 124, 0},
      {137, 77, 21, 31, 200, 80, 124, 137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::vector<uint8_t> stored = BuildRecord(c.version);
    Game_SaveStream s = ReadingStream(stored, c.version);
    Game_SystemState state;
    MessageLanguage = 0;
    ASSERT_TRUE(state.ReadState(s));
    EXPECT_EQ(s.position, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(state.moveValue, c.moveValue);
    EXPECT_EQ(state.systemValue21, c.systemValue21);
    EXPECT_EQ(state.dispatchValueA, c.dispatchValueA);
    EXPECT_EQ(state.padButtons[3], c.padButton3);
    EXPECT_EQ(state.musicVolume, c.musicVolume);
    EXPECT_EQ(state.backgroundSoundVolume, c.musicVolume == 100 ? 100 : 70);
    EXPECT_EQ(state.moveCommandValue, c.moveCommandValue);
    EXPECT_EQ(state.screenYValue, c.screenYValue);
    EXPECT_EQ(state.messageLanguage, -1);  // from 138 on
    EXPECT_EQ(MessageLanguage, 0);
    if (c.version >= 100) {
      EXPECT_EQ(state.partyNames, (std::vector<std::string>{"Alice", "Bob"}));
      // The list grows to its stored count only; later entries keep their values.
      EXPECT_EQ(state.partySlots, (std::vector<int32_t>{40, 41, -1, -1, -1}));
    } else {
      EXPECT_EQ(state.padButtons, defaults.padButtons);
    }
    if (c.version >= 119) {
      EXPECT_EQ(state.systemTexts[1], c.version < 125 ? converted : kShortMarkerText);
      EXPECT_EQ(state.systemTexts[4], "four");
    }
    if (c.version >= 137) {
      EXPECT_EQ(state.filterHueTypeA, 1);
      EXPECT_EQ(state.filterBBlurFramesLeft, 1011);
      EXPECT_EQ(state.filterADuration, 1016);
    }
  }
}

TEST_F(SystemStateRecord, ScratchRowMusicNumbersAreSavedAsMinusThree) {
  struct Case {
    int rows;  // -1: no such database type
    int32_t number, stored;
  };
  const Case cases[] = {{15, 4, 4}, {15, 5, -3}, {15, 200, -3}, {15, -1, -1}, {-1, -11, -3}, {-1, 0, -3},
                        {-1, -12, -12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, number " << c.number);
    if (c.rows < 0) SystemDatabase.tables.clear();
    Game_SystemState state;
    state.currentMusicNumber = c.number;
    state.currentBackgroundSoundNumber = c.number;
    const std::vector<uint8_t> bytes = Written(state);
    int32_t music = 0, sound = 0;
    std::memcpy(&music, bytes.data() + 10, 4);
    std::memcpy(&sound, bytes.data() + 14, 4);
    EXPECT_EQ(music, c.stored);
    EXPECT_EQ(sound, c.stored);
    EXPECT_EQ(state.currentMusicNumber, c.number);  // the live value stays
  }
}

TEST_F(SystemStateRecord, MessageLanguageFromASaveIsClamped) {
  for (auto [stored, before, after] : {std::tuple{7, 0, 1}, {-1, 1, 1}, {-1, 0, 0}, {0, 1, 0}, {-5, 1, 0}}) {
    std::vector<uint8_t> bytes = BuildRecord(139);
    // messageLanguage comes before reservedString ("reserved": 4 + 9 bytes) and the five font names (4 + 5 x 6).
    const size_t at = bytes.size() - 13 - 34 - 4;
    int32_t language = 0;
    std::memcpy(&language, bytes.data() + at, 4);
    ASSERT_EQ(language, 1);
    std::memcpy(bytes.data() + at, &stored, 4);
    MessageLanguage = before;
    Game_SaveStream s = ReadingStream(bytes, 139);
    Game_SystemState state;
    ASSERT_TRUE(state.ReadState(s));
    EXPECT_EQ(state.messageLanguage, stored);
    EXPECT_EQ(MessageLanguage, after) << stored;
  }
}

TEST_F(SystemStateRecord, EveryTruncationSetsOverflow) {
  const std::vector<uint8_t> stored = BuildRecord(139);
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    Game_SaveStream s = ReadingStream(std::vector<uint8_t>(stored.begin(), stored.begin() + cut), 139);
    Game_SystemState state;
    EXPECT_FALSE(state.ReadState(s)) << cut;
    EXPECT_TRUE(s.overflow) << cut;
    EXPECT_LE(s.position, static_cast<int32_t>(cut));
  }
}

TEST_F(SystemStateRecord, ListCountsBeyondTheBytesAreRefusedBeforeAnythingIsSized) {
  std::vector<uint8_t> stored = BuildRecord(100);
  // partyNames' count lies right after dispatchValueC: offset 183 in saves from version 100 on.
  for (int32_t count : {0x7FFFFFFF, -1, 1000}) {
    std::memcpy(stored.data() + 183, &count, 4);
    Game_SaveStream s = ReadingStream(stored, 100);
    Game_SystemState state;
    EXPECT_FALSE(state.ReadState(s)) << count;
    EXPECT_TRUE(s.overflow);
    EXPECT_EQ(s.position, 183);
    EXPECT_TRUE(state.partyNames.empty());
  }
}

TEST_F(SystemStateRecord, LongShortTextsAreCutAtACharacterBoundary) {
  Game_SystemState state;
  std::string text;
  while (text.size() < 40000) text += "あ";  // three bytes each
  state.systemString0 = text;
  state.musicFile = std::string(32766, 'x');
  const std::vector<uint8_t> bytes = Written(state);
  Game_SaveStream s = ReadingStream(bytes, 139);
  Game_SystemState back;
  ASSERT_TRUE(back.ReadState(s));
  EXPECT_EQ(back.systemString0.size(), 32766u / 3 * 3);
  EXPECT_EQ(text.compare(0, back.systemString0.size(), back.systemString0), 0);
  EXPECT_EQ(back.musicFile, state.musicFile);  // the longest text that fits is kept whole
}

}  // namespace
