// Key codes and the key configuration: the keyboard and pad tests over scripted polls, swaps when an entry is
// set to another entry's key, the pad mask table with its aliases, the name tables, and saved configurations
// that would index outside the key tables.
#include "runtime/game/key_config.h"

#include "runtime/catalogue/message_catalogue.h"
#include "tests/runtime/game/input_test_devices.h"

#include <string>

namespace {

// Library key numbers; configuration codes add 100, so Z is 144 and the up arrow is 300.
constexpr int kZ = 44, kUpArrow = 200;

TEST_F(InputTest, KeyboardKeyCodeReportsANewPressOnce) {
  unsigned last = 0;
  Key(kZ, true);
  Poll();
  // 44 + 100 = 144, reported because this is the first poll with Z down.
  EXPECT_EQ(GetKeyboardKeyCode(true, false, &last, -1), 144);  // the poll where Z goes down
  Poll();
  // In new-press mode a key held since the previous poll gives 0; without it, the held key is
  // still found.
  EXPECT_EQ(GetKeyboardKeyCode(true, false, &last, -1), 0);    // held since the previous poll
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, -1), 144);  // held at all
  // A wanted code returns itself only while that key is held: Z (144) is down and X (145) is not.
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, 144), 144);
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, 145), 0);

  Key(kZ, false);
  Key(kUpArrow, true);
  Poll();
  // The up arrow's code, 300, lies past the end of the unfiltered scan, yet asking for 300
  // directly finds it held.
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, -1), 0);  // the scan ends at 146
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, 300), 300);

  Key(kUpArrow, false);
  Key(28, true);  // Enter is left to the decide key
  Key(16, true);  // Q
  Poll();
  // Q is 16 + 100 = 116.
  EXPECT_EQ(GetKeyboardKeyCode(false, false, &last, -1), 116);
}

TEST_F(InputTest, PadKeyCodeReportsTheLowestButtonAndRemembersIt) {
  unsigned last = 0;
  // Pad codes start at 301 for mask 0x10, so 0x20 and 0x40 are codes 302 and 303, and the lowest
  // held code, 302, is reported.
  devices.padBits = 0x20 | 0x40;  // buttons 2 and 3
  Poll();
  EXPECT_EQ(GetPadKeyCode(false, false, &last, -1), 302);
  EXPECT_EQ(GetPadKeyCode(false, false, &last, 303), 303);
  // 301 (mask 0x10) and 316 are not held, so both give 0.
  EXPECT_EQ(GetPadKeyCode(false, false, &last, 301), 0);
  EXPECT_EQ(GetPadKeyCode(false, false, &last, 316), 0);

  // last is cleared so the new-press run starts from no remembered button.
  last = 0;
  devices.padBits = 0x10;
  Poll();
  EXPECT_EQ(GetPadKeyCode(true, false, &last, -1), 301);
  // While button 1 stays held over three more polls nothing is reported, and release also gives 0;
  // only the next fresh press reports 301 again.
  for (int i = 0; i < 3; ++i) {
    Poll();
    EXPECT_EQ(GetPadKeyCode(true, false, &last, -1), 0);
  }
  devices.padBits = 0;
  Poll();
  EXPECT_EQ(GetPadKeyCode(true, false, &last, -1), 0);
  devices.padBits = 0x10;
  Poll();
  EXPECT_EQ(GetPadKeyCode(true, false, &last, -1), 301);
}

TEST(KeyConfig, SettingAnotherEntrysKeySwapsThem) {
  struct Case {
    const char* what;
    bool keyboard;
    int kind;
    int code;
    int expected[3];  // decide, cancel, sub read back as codes
  } cases[] = {
      {"cancel takes decide's Z", true, kKeyCancel, 144, {145, 144, 146}},
      {"sub takes cancel's X", true, kKeySub, 145, {144, 146, 145}},
      {"decide takes a free key", true, kKeyDecide, 128, {128, 145, 146}},
      {"pad cancel takes button 1", false, kKeyCancel, 301, {302, 301, 303}},
      {"pad decide takes button 8", false, kKeyDecide, 308, {308, 302, 303}},
      {"pad alias 318 is button 7", false, kKeySub, 318, {301, 302, 307}},
  };
  // Each case starts from the defaults: keyboard 144, 145, 146 and pad 301, 302, 303 for decide,
  // cancel and sub.
  for (const Case& c : cases) {
    Game_SystemState config;
    // On success the call returns the kind it set, and the entry that held the code takes the
    // setter's old one; for example, cancel taking 144 leaves decide with 145.
    EXPECT_EQ(SetKeyConfigCode(c.code, c.kind, c.keyboard, &config), c.kind) << c.what;
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(GetKeyConfigCode(kind, c.keyboard, &config), c.expected[kind]) << c.what << " kind " << kind;
    }
  }
}

TEST(KeyConfig, OutOfRangeCodesChangeNothing) {
  Game_SystemState config;
  // The return shows where the code fell: keyboard 99 is below 100 and gives -1, and 356 is 356 -
  // 100 = 256, one past the table.
  EXPECT_EQ(SetKeyConfigCode(99, kKeyDecide, true, &config), -1);
  EXPECT_EQ(SetKeyConfigCode(356, kKeyDecide, true, &config), 256);
  // For the pad, 300 is below 301 and gives -1, and 321 gives 321 - 301 = 20.
  EXPECT_EQ(SetKeyConfigCode(300, kKeyDecide, false, &config), -1);
  EXPECT_EQ(SetKeyConfigCode(321, kKeyDecide, false, &config), 20);
  // Kind 3 is not one of the three entries, so it returns 3 and stores nothing.
  EXPECT_EQ(SetKeyConfigCode(150, 3, true, &config), 3);
  // None of the rejected calls above changed either half of the configuration.
  const Game_SystemState defaults;
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(config.padButtons[kind], defaults.padButtons[kind]);
    EXPECT_EQ(config.padButtons[3 + kind], defaults.padButtons[3 + kind]);
  }
  // Reading an unknown kind, either 3 or -1, gives 0.
  EXPECT_EQ(GetKeyConfigCode(3, true, &config), 0);
  EXPECT_EQ(GetKeyConfigCode(-1, false, &config), 0);
}

// Button n is stored as mask 1 << (n + 3): 301 is 0x10 and 308 is 0x800.
TEST(KeyConfig, PadMasksAndTheirCodes) {
  struct Case {
    int code;
    uint32_t mask;
    int readBack;
  } cases[] = {
      {301, 0x10, 301},       {308, 0x800, 308},        {315, 0x40000, 315}, {316, 0x80000, 0},
      {317, 0x100000, 0},     {318, 0x400, 307},        {319, 0x2000, 310},  {320, 0x400000, 0},
  };
  for (const Case& c : cases) {
    Game_SystemState config;
    SetKeyConfigCode(c.code, kKeySub, false, &config);
    EXPECT_EQ(config.padButtons[3 + kKeySub], c.mask) << c.code;
    EXPECT_EQ(GetKeyConfigCode(kKeySub, false, &config), c.readBack) << c.code;
  }
}

TEST(KeyNames, TheTable) {
  struct Case {
    int key;
    std::string name;
  } cases[] = {
      {1, "ESC"},        {2, "1"},         {5, "4"},        {10, "9"},          {11, "0"},     {13, "???"},
      {16, "Q"},         {25, "P"},        {30, "A"},       {38, "L"},          {43, "\\"},    {125, "\\"},
      {44, "Z"},         {50, "M"},        {57, "SPACE"},   {59, "F1"},         {68, "F10"},   {87, "F11"},
      {88, "F12"},       {144, "^"},       {145, "@"},      {156, "Num Enter"}, {211, "DEL"},  {255, "???"},
      {29, LocalizeText("左Ctrl")},        {200, LocalizeText("↑")},          {146, LocalizeText(":")},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyName(c.key), c.name) << c.key;
}

TEST(KeyNames, ConfiguredKeysAndPadButtons) {
  SystemState = Game_SystemState();
  EXPECT_EQ(GetPadButtonName(kKeyDecide, true), "Z");  // code 144 is library key 44 + 100
  EXPECT_EQ(GetPadButtonName(kKeyDecide, false), LocalizeText("ボタン1"));
  EXPECT_EQ(GetPadButtonName(kKeySub, false), LocalizeText("ボタン3"));
  // Called without a configuration, this writes the global SystemState, which is why the test
  // resets it at both ends.
  SetKeyConfigCode(316, kKeySub, false);
  // Mask 0x80000 maps back to no code, so the name is empty, as it is for kind 5.
  EXPECT_EQ(GetPadButtonName(kKeySub, false), "");
  EXPECT_EQ(GetPadButtonName(5, true), "");
  SystemState = Game_SystemState();
}

// A rejected configuration comes back with both halves at their defaults, while the "configured"
// case shows that mask 0x400000, which reads back as no code, still passes.
TEST(KeyConfig, SavedConfigurationsAreValidated) {
  struct Case {
    const char* what;
    int32_t keyboard[3];
    uint32_t pad[3];
    bool valid;
    int32_t keyboardAfter[3];
    uint32_t padAfter[3];
  } cases[] = {
      {"defaults", {144, 145, 146}, {16, 32, 64}, true, {144, 145, 146}, {16, 32, 64}},
      {"configured", {128, 157, 142}, {0x800, 0x10, 0x400000}, true, {128, 157, 142}, {0x800, 0x10, 0x400000}},
      {"code past the key table", {144, 9999, 146}, {16, 32, 64}, false, {144, 145, 146}, {16, 32, 64}},
      {"negative code", {-5, 145, 146}, {16, 32, 64}, false, {144, 145, 146}, {16, 32, 64}},
      {"repeated code", {144, 144, 146}, {16, 32, 64}, false, {144, 145, 146}, {16, 32, 64}},
      {"unknown mask", {144, 145, 146}, {16, 0xFFFFFFFF, 64}, false, {144, 145, 146}, {16, 32, 64}},
      {"repeated mask", {144, 145, 146}, {16, 16, 64}, false, {144, 145, 146}, {16, 32, 64}},
  };
  for (const Case& c : cases) {
    Game_SystemState config;
    for (int k = 0; k < 3; ++k) {
      // Keyboard codes occupy padButtons[0..2] and pad masks occupy padButtons[3..5].
      config.padButtons[k] = c.keyboard[k];
      config.padButtons[3 + k] = c.pad[k];
    }
    EXPECT_EQ(ValidateKeyConfig(config), c.valid) << c.what;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(config.padButtons[k], c.keyboardAfter[k]) << c.what;
      EXPECT_EQ(config.padButtons[3 + k], c.padAfter[k]) << c.what;
    }
  }
}

}  // namespace
