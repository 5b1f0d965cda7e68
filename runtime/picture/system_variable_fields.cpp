/*
 * Maps system variable numbers and system string numbers to the Game_SystemState fields that hold
 * them, and reads or writes those fields by number. FieldOf returns a pointer to the field,
 * wrapped in a variant whose alternative records the field's width, or an empty variant when the
 * number is unmapped. The read and write functions widen or narrow through that pointer, so a
 * single table serves both directions. TextOf does the same for the four string numbers.
 * IsLiveSystemField is a separate fixed list that consults neither table.
 */
#include "runtime/picture/system_variable_fields.h"

#include "runtime/picture/system_state.h"

#include <variant>

namespace {

// A field of one of the widths the record uses.
using FieldRef = std::variant<std::monostate, int32_t*, int16_t*, uint8_t*>;

// Reads take the same table through a const_cast: nothing is written through it.
FieldRef FieldOf(Game_SystemState& s, int32_t n) {
  // Numbers missing from the switch, such as 12, 13, 20, 34 and 35, fall to default and come back
  // empty, so reading or writing them returns false.
  switch (n) {
    case 0: return &s.reservedInt1;  // face graphic of messages
    case 1: return &s.messageSettings[0];
    case 2: return &s.messageSettings[1];
    case 3: return &s.choiceSettings[0];
    case 4: return &s.choiceSettings[1];
    case 5: return &s.messageLayoutA;  // pause cursor
    case 6: return &s.messageLayoutB;
    case 7: return &s.choiceLimit;
    case 8: return &s.messageFontSize;
    case 9: return &s.messageSpeed;
    case 10: return &s.messageValueC;
    case 11: return &s.pictureTextSpeed;
    case 14: return &s.choiceFlag;
    case 15: return &s.keyRepeatDelay;
    case 16: return &s.keyRepeatInterval;
    // Numbers 17 to 19 address choiceSettings elements 2 to 4, continuing after 3 and 4, which
    // name elements 0 and 1.
    case 17: case 18: case 19: return &s.choiceSettings[static_cast<size_t>(n - 15)];
    case 21: return &s.systemValue21;
    case 22: return &s.systemValue22;
    case 23: return &s.systemValue23;
    case 24: return &s.saveDataPresent;
    case 25: return &s.lastSaveSlot;
    case 26: return &s.choiceLayoutA;
    case 27: return &s.choiceLayoutB;
    case 28: return &s.frameValue;
    case 29: return &s.playTimeSeconds;
    case 30: return &s.playTimeMilliseconds;
    case 31: return &s.framesPerSecond;
    case 32: return &s.reservedInt2;  // drawn frames per second
    case 33: return &s.frameSkipLevel;
    case 36: return &s.partyValue;
    case 37: return &s.partyDisplayValue;
    case 39: return &s.inputWaitValue;  // string input state
    case 40: return &s.stringInputLayoutA;
    case 41: return &s.stringInputLayoutB;
    case 42: return &s.stringInputValue;
    case 49: return &s.screenYValue;
    case 50: return &s.moveCommandValue;
    // Numbers 52 to 54 address padButtons elements 0 to 2.
    case 52: case 53: case 54: return &s.padButtons[static_cast<size_t>(n - 52)];
    case 59: return &s.inputWaitA;
    case 60: return &s.inputWaitB;
    case 61: case 62: case 63: return &s.fogSettings[static_cast<size_t>(n - 61)];
    case 64: return &s.fogDrawValue;
    case 65: return &s.fogOpacity;
    case 66: case 67: case 68: return &s.panoramaSettings[static_cast<size_t>(n - 66)];
    case 73: return &s.messageValueD;
    case 74: return &s.mouseCursorShown;
    case 87: case 88: case 89: case 90: case 91:
      // The size is checked for the whole block: with fewer than five party slots, all five
      // numbers come back empty, even those whose slot exists. With five slots, number 89
      // addresses partySlots[2].
      if (s.partySlots.size() < 5) return {};
      return &s.partySlots[static_cast<size_t>(n - 87)];
    case 95: return &s.musicParams[0];
    case 96: return &s.musicParams[1];
    case 97: return &s.backgroundSoundParams[0];
    case 98: return &s.backgroundSoundParams[1];
    case 100: return &s.musicVolume;
    case 101: return &s.backgroundSoundVolume;
    case 102: return &s.soundEffectVolume;
    case 121: return &s.tileValue;
    case 122: return &s.mapDrawValue;
    case 123: return &s.nextPictureNearestNeighbour;
    case 125: return &s.textValue;
    case 127: return &s.saveWithoutTileLayers;
    case 129: case 130: return &s.characterValues[static_cast<size_t>(n - 129)];
    case 131: case 132: return &s.scrollValues[static_cast<size_t>(n - 131)];
    case 134: case 135: return &s.inputFlags[static_cast<size_t>(n - 134)];
    default: return {};
  }
}

// String numbers form their own space, separate from the integer numbers, so 26 here names
// systemString0 while integer 26 names choiceLayoutA. Any other number gives null, which the text
// functions turn into false.
std::string* TextOf(Game_SystemState& s, int32_t n) {
  std::string* text = nullptr;
  switch (n) {
    case 26: text = &s.systemString0; break;  // added in front of every message
    case 27: text = &s.systemString1; break;  // added at the end
    case 33: text = &s.musicFile; break;
    case 34: text = &s.backgroundSoundFile; break;
    default: break;
  }
  return text;
}

}  // namespace

bool ReadSystemStateField(const Game_SystemState& state, int32_t number, int32_t& value) {
  const FieldRef field = FieldOf(const_cast<Game_SystemState&>(state), number);
  // Narrow fields are widened to 32 bits: an int16_t keeps its sign and a uint8_t reads as 0 to
  // 255. For example, an int16_t holding -5 reads as -5 and a uint8_t holding 200 reads as 200.
  if (auto p = std::get_if<int32_t*>(&field)) value = **p;
  else if (auto p16 = std::get_if<int16_t*>(&field)) value = **p16;
  else if (auto p8 = std::get_if<uint8_t*>(&field)) value = **p8;
  else return false;
  return true;
}

bool WriteSystemStateField(Game_SystemState& state, int32_t number, int32_t value) {
  const FieldRef field = FieldOf(state, number);
  // Narrow fields keep only the low bits of the value: writing 300 to a uint8_t field stores 44,
  // and writing 70000 to an int16_t field stores 4464.
  if (auto p = std::get_if<int32_t*>(&field)) **p = value;
  else if (auto p16 = std::get_if<int16_t*>(&field)) **p16 = static_cast<int16_t>(value);
  else if (auto p8 = std::get_if<uint8_t*>(&field)) **p8 = static_cast<uint8_t>(value);
  else return false;
  return true;
}

bool ReadSystemStateText(const Game_SystemState& state, int32_t number, std::string& text) {
  const std::string* field = TextOf(const_cast<Game_SystemState&>(state), number);
  if (field == nullptr) return false;
  text = *field;
  return true;
}

// The text is taken by value and moved into the field. For an unknown number, the text is
// discarded and false comes back.
bool WriteSystemStateText(Game_SystemState& state, int32_t number, std::string text) {
  std::string* field = TextOf(state, number);
  if (field == nullptr) return false;
  *field = std::move(text);
  return true;
}

bool IsLiveSystemField(int32_t number) {
  switch (number) {
    // These numbers are 21 to 23, 30 and 95 to 98; each is also an integer field in FieldOf.
    case 21: case 22: case 23: case 30: case 95: case 96: case 97: case 98: return true;
    default: return false;
  }
}
