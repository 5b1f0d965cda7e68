// The basic settings' readers by index: a byte stored as 255 is 255 unsigned and -1 signed, and an index the
// lists do not reach (a short file's, or a negative one from a table) gives the caller's value, never a read
// outside the lists.
#include "runtime/data/basic_info.h"

#include <gtest/gtest.h>

namespace {

TEST(BasicInfoSettings, ReadByIndexOrGiveTheMissingValue) {
  Game_BasicInfo info;
  info.settingBytes = {7, 255};
  info.settingValues = {-3};
  info.settingTexts = {"題名"};

  struct Case {
    int index;
    int byte, byteOrMinusOne, signedByte, value;
    const char* text;
  };
  const Case cases[] = {
      {0, 7, 7, 7, -3, "題名"},
      {1, 255, 255, -1, 0, ""},
      {2, 0, -1, 0, 0, ""},
      {-1, 0, -1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(info.SettingByte(c.index), c.byte);
    EXPECT_EQ(info.SettingByte(c.index, -1), c.byteOrMinusOne);
    EXPECT_EQ(info.SignedSettingByte(c.index), c.signedByte);
    EXPECT_EQ(info.SettingValue(c.index), c.value);
    EXPECT_EQ(info.SettingText(c.index), c.text);
  }
  EXPECT_EQ(info.SettingValue(5, 12), 12);
}

}  // namespace
