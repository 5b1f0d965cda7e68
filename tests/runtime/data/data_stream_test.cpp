// Reads and writes of the stored forms, and how both streams refuse to pass the bytes really there.
#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Narrows each int to a byte, so a case can mix values like 0xFE with characters.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace

// Trace: FE is -2, 34 82 is 0x8234, and 78 56 34 82 is 0x82345678. Next comes a four-byte length 4
// before "abc\0", then a one-byte length 3 before "xy\0", ending at byte 19.
TEST(GameDataStream, ReadsLittleEndianFormsAndTexts) {
  Game_DataStream s;
  s.Fill(Bytes({0xFE, 0x34, 0x82, 0x78, 0x56, 0x34, 0x82, 4, 0, 0, 0, 'a', 'b', 'c', 0, 3, 'x', 'y', 0}));
  s.isUtf8 = true;
  EXPECT_EQ(s.ReadSignedByte(), -2);
  EXPECT_EQ(s.ReadInt16(), static_cast<int16_t>(0x8234));
  EXPECT_EQ(s.ReadInt32(), static_cast<int32_t>(0x82345678u));
  EXPECT_EQ(s.ReadText(), "abc");
  EXPECT_EQ(s.ReadShortText(), "xy");
  EXPECT_EQ(s.position, s.Size());
  EXPECT_FALSE(s.overrun);
}

TEST(GameDataStream, TextEndsAtItsFirstZeroAndAdvancesByTheStoredLength) {
  Game_DataStream s;
  s.Fill(Bytes({5, 0, 0, 0, 'a', 0, 'b', 'c', 'd', 0x7F}));
  s.isUtf8 = true;
  // The length 5 covers "a\0bcd": the text stops at "a", but the read moves past all five bytes,
  // so the next byte read is 0x7F.
  EXPECT_EQ(s.ReadText(), "a");
  EXPECT_EQ(s.ReadByte(), 0x7F);
  // A length of 0 gives the empty text; a text without its 0 byte gives its n bytes.
  s.Fill(Bytes({0, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 9}));
  EXPECT_EQ(s.ReadText(), "");
  EXPECT_EQ(s.ReadText(), "hi");
  EXPECT_EQ(s.ReadByte(), 9);
}

TEST(GameDataStream, ConvertsTextsFromTheGameCharacterSetUnlessUtf8) {
  Game_DataStream s;
  // "あ" in code page 932 is 82 A0.
  s.Fill(Bytes({3, 0, 0, 0, 0x82, 0xA0, 0}));
  // With isUtf8 false the text goes through the character-set conversion. Index 1 is the set under
  // which 82 A0 reads as "あ".
  CharacterSetIndex = 1;
  s.isUtf8 = false;
  EXPECT_EQ(s.ReadText(), "あ");
}

struct ShortReadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int what;  // 0 byte, 1 int16, 2 int32, 3 text, 4 short text, 5 skip 3
};

// Each case ends before its read completes. The read gives 0 or an empty text, sets overrun and
// leaves position at 0, so not even a length field is consumed. FF FF FF FF is length -1.
TEST(GameDataStream, ReadsPastTheEndFailCleanly) {
  const ShortReadCase cases[] = {
      {"empty byte", {}, 0},
      {"one byte of an int16", Bytes({1}), 1},
      {"three bytes of an int32", Bytes({1, 2, 3}), 2},
      {"text longer than the file", Bytes({100, 0, 0, 0, 'a'}), 3},
      {"negative text length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), 3},
      {"huge text length", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}), 3},
      {"short text cut", Bytes({5, 'a'}), 4},
      {"skip past the end", Bytes({1, 2}), 5},
  };
  for (const ShortReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game_DataStream s;
    s.Fill(c.bytes);
    s.isUtf8 = true;
    switch (c.what) {
      case 0: EXPECT_EQ(s.ReadByte(), 0); break;
      case 1: EXPECT_EQ(s.ReadInt16(), 0); break;
      case 2: EXPECT_EQ(s.ReadInt32(), 0); break;
      case 3: EXPECT_EQ(s.ReadText(), ""); break;
      case 4: EXPECT_EQ(s.ReadShortText(), ""); break;
      case 5: s.Skip(3); break;
    }
    EXPECT_TRUE(s.overrun);
    EXPECT_EQ(s.position, 0);
  }
}

// CountFits compares count times size with the 12 bytes left: 3 x 4 = 12 fits, while 4 x 4 = 16
// sets overrun. A negative count or a product past 32 bits is refused as well.
TEST(GameDataStream, CountFitsRefusesCountsTheRemainingBytesCannotHold) {
  Game_DataStream s;
  s.Fill(std::vector<uint8_t>(12, 0));
  EXPECT_TRUE(s.CountFits(3, 4));
  EXPECT_FALSE(s.overrun);
  EXPECT_FALSE(s.CountFits(4, 4));
  EXPECT_TRUE(s.overrun);
  s.overrun = false;
  EXPECT_FALSE(s.CountFits(-1, 1));
  EXPECT_FALSE(s.CountFits(0x7FFFFFFF, 0x7FFFFFFF));
}

TEST(GameSaveStream, MeasuringPassThenWritingPassThenReadingBack) {
  Game_SaveStream s;
  auto writeAll = [&s] {
    s.WriteByte(0xAB);
    s.WriteInt16(-2);
    s.WriteInt32(123456789);
    s.WriteText("保存");
    s.WriteText("t", 2);
    s.WriteText("", 1);
    const uint8_t raw[3] = {7, 8, 9};
    s.WriteBytes(raw, 3);
  };
  // The first pass only measures: position counts the bytes and nothing is stored. "保存" takes 6
  // UTF-8 bytes plus its 0 after a four-byte length, 27 bytes in all, and the second pass fills a
  // buffer of exactly that size.
  s.BeginWrite(true);
  writeAll();
  EXPECT_TRUE(s.buffer.empty());
  int32_t measured = s.position;
  EXPECT_EQ(measured, 1 + 2 + 4 + (4 + 7) + (2 + 2) + (1 + 1) + 3);
  s.BeginWrite(false, measured);
  writeAll();
  EXPECT_EQ(s.position, measured);
  EXPECT_FALSE(s.overflow);

  Game_SaveStream r;
  r.Fill(s.buffer);
  r.isUtf8 = true;
  uint8_t b = 0;
  int16_t h = 0;
  int32_t w = 0;
  std::string t1, t2, t3;
  uint8_t raw[3] = {};
  ASSERT_TRUE(r.ReadByte(b));
  ASSERT_TRUE(r.ReadInt16(h));
  ASSERT_TRUE(r.ReadInt32(w));
  ASSERT_TRUE(r.ReadText(t1));
  // The 7 is the stored length of the text just read: six bytes plus the 0.
  EXPECT_EQ(r.lastItemWidth, 7);
  ASSERT_TRUE(r.ReadText(t2, 2));
  ASSERT_TRUE(r.ReadText(t3, 1));
  ASSERT_TRUE(r.ReadBytes(raw, 3));
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(h, -2);
  EXPECT_EQ(w, 123456789);
  EXPECT_EQ(t1, "保存");
  EXPECT_EQ(t2, "t");
  EXPECT_EQ(t3, "");
  EXPECT_EQ(raw[2], 9);
  EXPECT_EQ(r.position, r.size);
  EXPECT_FALSE(r.overflow);
}

TEST(GameSaveStream, AReadOneByteShortSetsOverflowAndKeepsThePosition) {
  Game_SaveStream r;
  r.Fill(Bytes({1, 2, 3, 9, 0, 0}));
  int32_t value = 0;
  ASSERT_TRUE(r.ReadBytes(&value, 3));
  // The read needs four bytes with three left: it fails, sets overflow and keeps position 3.
  EXPECT_FALSE(r.ReadInt32(value));
  EXPECT_TRUE(r.overflow);
  EXPECT_EQ(r.position, 3);
  // A text whose length passes the end reads nothing and leaves the position at its length field.
  Game_SaveStream t;
  t.Fill(Bytes({0x55, 9, 0, 0, 0, 'a', 0}));
  uint8_t first = 0;
  ASSERT_TRUE(t.ReadByte(first));
  std::string text = "unchanged";
  EXPECT_FALSE(t.ReadText(text));
  EXPECT_TRUE(t.overflow);
  EXPECT_EQ(t.position, 1);
  EXPECT_EQ(text, "unchanged");
  // A negative length is damage.
  Game_SaveStream n;
  n.Fill(Bytes({0xFE, 0xFF, 'a', 0}));
  // FE FF, read as a two-byte length, is -2.
  EXPECT_FALSE(n.ReadText(text, 2));
  EXPECT_TRUE(n.overflow);
}

TEST(GameSaveStream, WritesNeverPassTheBuffer) {
  Game_SaveStream s;
  s.BeginWrite(false, 5);
  s.WriteInt32(1);
  EXPECT_FALSE(s.overflow);
  // The second int32 would need bytes 4 to 7 of a five-byte buffer. It writes none of them, so
  // byte 4 stays 0.
  s.WriteInt32(2);
  EXPECT_TRUE(s.overflow);
  EXPECT_EQ(s.buffer.size(), 5u);
  EXPECT_EQ(s.buffer[4], 0);
}

TEST(GameSaveStream, TextsOfAnOlderCharacterSetSaveAreConvertedWithMarkersKept) {
  Game_SaveStream r;
  // 82 A0 ("あ" in code page 932), a marker 01 03 09 41, then 0.
  r.Fill(Bytes({7, 0, 0, 0, 0x82, 0xA0, 1, 3, 9, 0x41, 0}));
  r.isUtf8 = false;
  CharacterSetIndex = 1;
  std::string text;
  ASSERT_TRUE(r.ReadText(text));
  EXPECT_EQ(text, std::string("あ\x01\x03\x09" "A"));
  // Move-command texts are taken as stored.
  r.position = 0;
  // Position is reset so the same item is read again. The false argument skips conversion and
  // keeps 82 A0 as stored.
  ASSERT_TRUE(r.ReadText(text, 4, false));
  EXPECT_EQ(text, std::string("\x82\xA0\x01\x03\x09" "A"));
}
