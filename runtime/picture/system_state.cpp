/*
 * The live system-state record and the copy, ownership and default-layout rules of every record.
 * Construction resets the main interpreter and then fills the layout defaults. Copies take the
 * plain fields and then forget the capture and filter handles, so each handle is deleted only by
 * the record that made it. SetDefaultLayout derives sizes from the screen width over the scale and
 * from the tile size.
 */
#include "runtime/picture/system_state.h"

#include "library/graphics/graph_handle.h"
#include "library/graphics/soft_image.h"
#include "runtime/data/basic_info.h"
#include "runtime/services/runtime_globals.h"

#include <algorithm>

Game_SystemState SystemState;

// Level 0 or below gives 1.0, level 1 gives 0.5 and any higher level gives 0.25.
float FrameSkipStepOf(int clampedLevel) { return clampedLevel <= 0 ? 1.0f : (clampedLevel == 1 ? 0.5f : 0.25f); }

namespace {

}  // namespace

Game_SystemState::Game_SystemState() {
  mainInterpreter.Reset(true);
  SetDefaultLayout();
}

Game_SystemState::~Game_SystemState() { DeleteOwnedHandles(); }

// Member-wise copy first, then the handle fields become -1, so the copy and the source never
// delete the same handle.
Game_SystemState::Game_SystemState(const Game_SystemState& other) : Game_SystemStateFields(other) {
  ForgetOwnedHandles();
}

Game_SystemState& Game_SystemState::operator=(const Game_SystemState& other) {
  if (this == &other) return *this;
  // Without the self check above, assigning a record to itself would delete its own captures and
  // filter screen.
  DeleteOwnedHandles();
  Game_SystemStateFields::operator=(other);
  ForgetOwnedHandles();
  return *this;
}

// Sets the fields to -1 and deletes nothing.
void Game_SystemState::ForgetOwnedHandles() {
  filterScreen = -1;
  mapCaptureImage = screenCaptureImage = -1;
  mapCaptureGraph = screenCaptureGraph = -1;
}

void Game_SystemState::DeleteOwnedHandles() {
  // Each delete refuses a handle that is -1 or no longer valid.
  if (mapCaptureImage != -1) DeleteSoftImageHandle(mapCaptureImage);
  if (screenCaptureImage != -1) DeleteSoftImageHandle(screenCaptureImage);
  if (mapCaptureGraph != -1) DeleteGraphHandle(mapCaptureGraph);
  if (screenCaptureGraph != -1) DeleteGraphHandle(screenCaptureGraph);
  if (filterScreen != -1) DeleteGraphHandle(filterScreen);
  ForgetOwnedHandles();
}

void Game_SystemState::SetDefaultLayout() {
  // A scale below 1 counts as 1, so the division cannot divide by zero. For example, width 1280 at
  // scale 2 gives w 640, font size 22 and systemValue23 10.
  const int magnification = std::max(1, ScreenScale);
  const int w = ScreenWidth / magnification;
  const int t = TileSize;

  messageFontSize = w >= 800 ? 28 : (w >= 640 ? 22 : 12);
  frameValue = 0;
  musicVolume = backgroundSoundVolume = soundEffectVolume = 100;
  systemValue23 = w >= 640 ? 10 : 5;
  characterDrawValue = 0;
  // With TileSize 32 these give 320, 137 (137.6 cut), 150 and 400.
  messageLayoutA = static_cast<int16_t>(t * 10);
  messageLayoutB = static_cast<int16_t>(static_cast<int>(t * 4.3));
  stringInputLayoutA = static_cast<int16_t>(static_cast<int>(t * 4.7));
  stringInputLayoutB = static_cast<int16_t>(static_cast<int>(t * 12.5));

  // The setting is clamped once here, and the live record always gets the clamped level and its step, also
  // when the layout runs for a save state's record.
  drawStep = 1.0f;
  // This record keeps the unclamped setting; when it is SystemState itself, the next lines
  // overwrite it with the clamped level.
  frameSkipLevel = FrameSkipSetting;
  FrameSkipSetting = std::clamp(FrameSkipSetting, 0, 2);
  SystemState.frameSkipLevel = FrameSkipSetting;
  SystemState.drawStep = FrameSkipStepOf(FrameSkipSetting);

  nextPictureNearestNeighbour = 0;
  textValue = 5;
  mapDrawValue = 0;
  characterValues = {100, 100};

  filterActive = 0;
  filterHueTypeA = filterHueTypeB = 0;
  for (int32_t* v : {&filterAHueTarget, &filterASaturationTarget, &filterABrightnessTarget, &filterAHuePrevious,
                     &filterASaturationPrevious, &filterABrightnessPrevious, &filterABlurTarget,
                     &filterABlurPrevious, &filterAFramesLeft, &filterADuration, &filterABlurFramesLeft,
                     &filterABlurDuration, &filterBHueTarget, &filterBSaturationTarget, &filterBBrightnessTarget,
                     &filterBHuePrevious, &filterBSaturationPrevious, &filterBBrightnessPrevious,
                     &filterBBlurTarget, &filterBBlurPrevious, &filterBFramesLeft, &filterBDuration,
                     &filterBBlurFramesLeft, &filterBBlurDuration}) {
    *v = 0;
  }

  // Behaviour versions below 230 get -999; a magnification of 2 gives 7.
  choiceLayoutA = choiceLayoutB = GameBehaviorVersion() >= 230 ? 14 / magnification : -999;

  messageLanguage = -1;
  reservedString.clear();
  fontNames.assign(5, std::string());
  fontSlots.assign(5, 0);
}
