// What the expansion of text codes reads from parts of the runtime that stand above this area or are not built
// yet: the interpreter's variable store and event location, the picture table, the shell's screen width and
// test-play flag. Whoever owns each fills its entry; an entry left empty answers a neutral value (0, an empty
// text, nothing stored), and the error output defaults to the shell's `ShowErrorMessage`.
#pragma once

#include <cstdint>
#include <string>

struct TextCodeServices {
  int32_t (*getVariable)(int32_t variableId) = nullptr;
  std::string (*getStringVariable)(int32_t variableId) = nullptr;
  void (*setVariable)(int32_t variableId, int32_t value) = nullptr;
  // The map whose self variables the next `getVariable` of a self-variable ID reads.
  void (*selectSelfVariableMap)(int32_t mapId) = nullptr;
  // Where the running event command is (`GetEventLocationText`), the line under most reports.
  std::string (*getEventLocationText)() = nullptr;
  // `GetPictureFileName`: the file name, or the text, of picture `pictureNumber`.
  std::string (*getPictureFileName)(int32_t pictureNumber) = nullptr;
  // The game's screen width in logical pixels.
  int32_t (*screenWidth)() = nullptr;
  bool (*isTestPlay)() = nullptr;
  void (*showErrorMessage)(std::string line1, std::string line2, std::string line3) = nullptr;
};

// The one table the expansion calls through.
extern TextCodeServices TextServices;

// The calls with the neutral answers of empty entries.
int32_t TextServiceGetVariable(int32_t variableId);
std::string TextServiceGetStringVariable(int32_t variableId);
void TextServiceSetVariable(int32_t variableId, int32_t value);
void TextServiceSelectSelfVariableMap(int32_t mapId);
std::string TextServiceEventLocation();
std::string TextServicePictureFileName(int32_t pictureNumber);
int32_t TextServiceScreenWidth();
bool TextServiceIsTestPlay();
void TextServiceReport(std::string line1, std::string line2, std::string line3);
