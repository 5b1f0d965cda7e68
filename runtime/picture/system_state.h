// The game-wide state that is neither map, characters, variables nor pictures: screen tone and flash, the screen
// filter and the two screen captures, frame skip and play time, the current music and the sound volumes, window
// layouts, key assignments, panorama, fog and tile values, font names and the system values that event commands
// set and other areas read. One live record for the whole run (`SystemState`); every save state holds another,
// written to and read from the save body by WriteState/ReadState.
//
// Most fields are only kept, copied and saved here; their meaning belongs to the area named beside them.
//
// Handle ownership: each record owns its capture soft images and graphs and its filter screen. A copy never
// carries them (the copy's handle fields are -1), and an assignment deletes the target's own first, so dropping
// a save state or the fresh record of a title restart can never free the captures the live record still draws.
// The live record takes its captures anew after a load or a title restart.
#pragma once

#include "runtime/data/data_stream.h"
#include "runtime/interpreter/event_interpreter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Game_SaveStream;

// The save format version this program writes; readers accept every older one.
inline constexpr int16_t kSystemStateSaveVersion = kNewestSaveFormatVersion;

// The fields, in their order. Plain values with member-wise copies; Game_SystemState adds the handle ownership.
struct Game_SystemStateFields {
  float drawStep = 1.0f;  // frames drawn per update: 1.0, 0.5, 0.25 for frame-skip level 0, 1, 2
  // Auto-run common events and started map events. Copied through its own copy operations; declared before every
  // later field, so it is destroyed after them. Not part of WriteState's record: the save writes it on its own.
  Game_EventInterpreter mainInterpreter;
  uint8_t reservedByte0 = 0;
  uint8_t reservedByte1 = 0;
  uint8_t reservedByte2 = 0;  // not saved
  int32_t playTimeSeconds = 0;
  int32_t reservedInt0 = 0;
  int32_t playTimeMilliseconds = 0;  // into the current second; not saved
  int32_t currentMusicNumber = -1;   // sound manager: the music playing, -1 none
  int32_t currentBackgroundSoundNumber = -1;
  int32_t framesPerSecond = 0;       // frames counted in the last second; not saved
  int32_t windowTitleValue = 0;      // not saved
  int32_t reservedInt1 = 0;
  std::array<int32_t, 2> messageSettings{-1, -1};
  std::array<int32_t, 5> choiceSettings{-1, -1, -1, -1, -1};
  int32_t choiceLimit = 0;
  // Screen tone, per channel R, G, B: below 0 darkens, above 0 adds.
  std::array<int16_t, 3> toneCurrent{};
  std::array<int16_t, 3> toneTarget{};
  std::array<int16_t, 3> tonePrevious{};
  int16_t toneFramesLeft = -1;  // -1: no change runs
  int16_t toneDuration = -1;
  std::array<int16_t, 3> flashColor{};
  int16_t flashFramesLeft = -1;
  int16_t flashDuration = -1;
  int32_t reservedInt2 = 0;  // not saved
  int32_t frameSkipLevel = 0;  // 0, 1 or 2
  int32_t messageFontSize = 22;
  std::array<int32_t, 3> panoramaSettings{-1, 0, 0};
  std::array<int32_t, 3> fogSettings{-1, 0, 0};
  int32_t fogDrawValue = 0;
  int32_t fogOpacity = 255;
  int16_t partyValue = 0;
  int32_t keyRepeatDelay = 16;    // frames at 60 frames per second
  int32_t keyRepeatInterval = 5;
  int32_t lastSaveSlot = -1;  // not saved
  // 1 once the record was filled from a save file or written to one (system variable 24); not saved.
  int32_t saveDataPresent = 0;
  uint8_t eventControlFlag = 0;
  int16_t messageLayoutA = 320;
  int16_t messageLayoutB = 137;
  // The map is drawn while set; when clear the frame draws the frozen-screen graph (the interpreter sets it).
  // Not saved.
  uint8_t dispatchFlag = 1;
  int16_t partyDisplayValue = 2;
  int32_t inputWaitValue = 0;  // not saved
  int16_t stringInputLayoutA = 150;
  int16_t stringInputLayoutB = 400;
  int32_t messageSpeed = 120;
  int32_t pictureTextSpeed = 1000000;  // reveal speed of string pictures whose text gives none
  int32_t messageValueC = 1;
  uint8_t choiceFlag = 1;
  int32_t moveValue = 0;
  int32_t systemValue21 = 0;
  int32_t messageValueD = 0;
  int32_t dispatchValueA = -1;
  int32_t dispatchValueB = 20;
  uint8_t dispatchValueC = 0;
  std::vector<std::string> partyNames;
  std::vector<int32_t> partySlots = std::vector<int32_t>(5, -1);
  int32_t systemValue22 = 0;
  int32_t panoramaValue = 0;
  int32_t fogValue = 0;
  int32_t inputWaitA = 0;
  int32_t inputWaitB = 0;
  // Keyboard key codes (100 to 355) of the decide, cancel and sub keys, then their pad button masks; written only
  // through SetKeyConfigCode.
  std::array<int32_t, 6> padButtons{144, 145, 146, 16, 32, 64};
  int32_t frameValue = 0;  // frames since the title restart, modulo kFrameNumberWrap
  std::string systemString0;
  std::string systemString1;
  int32_t musicVolume = 100;  // percent
  int32_t backgroundSoundVolume = 100;
  int32_t soundEffectVolume = 100;
  std::string musicFile;
  std::string backgroundSoundFile;
  std::array<int32_t, 3> musicParams{};
  std::array<int32_t, 3> backgroundSoundParams{};
  std::array<std::string, 5> systemTexts;  // 0 the panorama file, 1 the fog file
  uint8_t mouseCursorShown = 1;
  uint8_t partyFlag = 1;
  int32_t characterDrawValue = 0;
  int32_t stringInputValue = 1;
  int32_t moveCommandValue = 0;
  int32_t systemValue23 = 10;
  int32_t tileValue = 0;
  std::vector<std::string> tileNames;
  std::vector<int32_t> tileListA;
  std::vector<int32_t> tileListB;
  std::vector<int32_t> tileListC;
  int32_t nextPictureNearestNeighbour = 0;  // copied into each picture at show time
  int32_t mapDrawValue = 0;
  int32_t textValue = 5;
  int32_t saveWithoutTileLayers = 0;  // 1: saves leave the map's tile layers to the map file
  std::array<int32_t, 2> characterValues{100, 100};
  std::array<int32_t, 2> scrollValues{};
  // 0: the pad's POV hat acts as directions; 1: the analog stick does.
  std::array<uint8_t, 2> inputFlags{1, 1};
  std::vector<int32_t> tileListD;
  std::vector<int32_t> tileListE;
  int32_t screenYValue = 0;
  // The screen filter: a screen-sized drawable graph while it is on, and two stages (A in the middle of the
  // frame, B at its end) of hue/saturation/brightness and blur, each a target, a previous value and counters.
  int32_t filterScreen = -1;  // owned
  int32_t filterActive = 0;
  int32_t filterHueTypeA = 0;  // 0 relative hue -180..180, 1 absolute hue 0..360
  int32_t filterHueTypeB = 0;
  int32_t filterAHueTarget = 0;
  int32_t filterASaturationTarget = 0;
  int32_t filterABrightnessTarget = 0;
  int32_t filterAHuePrevious = 0;
  int32_t filterASaturationPrevious = 0;
  int32_t filterABrightnessPrevious = 0;
  int32_t filterABlurTarget = 0;  // whole units, 0 none
  int32_t filterABlurPrevious = 0;
  int32_t filterAFramesLeft = 0;
  int32_t filterADuration = 0;
  int32_t filterABlurFramesLeft = 0;
  int32_t filterABlurDuration = 0;
  int32_t filterBHueTarget = 0;
  int32_t filterBSaturationTarget = 0;
  int32_t filterBBrightnessTarget = 0;
  int32_t filterBHuePrevious = 0;
  int32_t filterBSaturationPrevious = 0;
  int32_t filterBBrightnessPrevious = 0;
  int32_t filterBBlurTarget = 0;
  int32_t filterBBlurPrevious = 0;
  int32_t filterBFramesLeft = 0;
  int32_t filterBDuration = 0;
  int32_t filterBBlurFramesLeft = 0;
  int32_t filterBBlurDuration = 0;
  // Captures, kind 1 the map screenshot and kind 2 the screenshot: a soft image and a graph made from it (both
  // owned), a retake request and a taken-since-the-last-update flag.
  int32_t mapCaptureImage = -1;
  int32_t screenCaptureImage = -1;
  int32_t mapCaptureGraph = -1;
  int32_t screenCaptureGraph = -1;
  int32_t mapCaptureRequested = 0;
  int32_t screenCaptureRequested = 0;
  int32_t screenCapturedThisFrame = 0;
  int32_t mapCapturedThisFrame = 0;
  int32_t effectValue = 0;
  int32_t choiceLayoutA = 14;
  int32_t choiceLayoutB = 14;
  std::string reservedString;
  std::vector<std::string> fontNames = std::vector<std::string>(5);
  std::string currentFontName;  // not saved
  std::vector<int32_t> fontSlots = std::vector<int32_t>(5);  // not saved
  int32_t messageLanguage = -1;  // saved with the game; -1 none
};

struct Game_SystemState : Game_SystemStateFields {
  // The defaults above, then SetDefaultLayout.
  Game_SystemState();
  // Deletes the record's own capture soft images and graphs and its filter screen.
  ~Game_SystemState();
  // Every field in order, strings and lists deep; the capture and filter handles are not copied (-1).
  Game_SystemState(const Game_SystemState& other);
  // Deletes this record's own captures and filter screen first, then copies as above. Self-assignment keeps all.
  Game_SystemState& operator=(const Game_SystemState& other);
  void CopyAssign(const Game_SystemState& other) { *this = other; }

  // The layout, volume and filter values for the current screen and tile size; also clamps the settings file's
  // frame-skip value into the live record (see system_state.cpp).
  void SetDefaultLayout();

  // The version-139 record at the stream's position (only advancing it in measure-only mode). Always true.
  bool WriteState(Game_SaveStream& stream) const;
  // The record of the stream's save format version; false, with the stream's overflow flag set and the position
  // at the start of the item that did not fit, when the bytes end early or a stored count cannot fit.
  bool ReadState(Game_SaveStream& stream);

  // --- screen tone, filter and captures (screen_tone.cpp, screen_filter.cpp, screen_capture.cpp)
  // One of the two tone passes: the brightness pass darkens the negative channels through the draw brightness
  // (stored into brightnessOut when given), the additive pass adds the positive ones as a full-screen box.
  void ApplyScreenTone(bool additivePass, bool neutral, int32_t* brightnessOut = nullptr);
  // Per update: tone and flash counters by the frame-time unit, filter counters by 1, capture flags cleared.
  void UpdateEffects();
  void MakeFilterScreen();
  // Phase 0 at the start of the frame's drawing, 1 after the map, 2 at the end.
  void ApplyScreenFilter(int phase);
  // Kind 1 map screenshot, 2 screenshot: 1 when taken now, else 0.
  int32_t CaptureScreen(int kind);

 private:
  void ForgetOwnedHandles();
  void DeleteOwnedHandles();
};

// The live record.
extern Game_SystemState SystemState;

inline constexpr int32_t kFrameNumberWrap = 10000000;

// The draw step of a clamped frame-skip level: 1.0, 0.5, 0.25.
float FrameSkipStepOf(int clampedLevel);
