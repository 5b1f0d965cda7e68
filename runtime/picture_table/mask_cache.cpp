/*
 * Holds the live mask cache and the table of mask library calls it goes through, and implements
 * the cache's operations. Each wrapper below calls its table entry only when that entry is set,
 * otherwise giving -1 or doing nothing. Fill and DrawMask create the mask screen on first use,
 * draw, then record the step through AddEntry. Rebuild stops recording, recreates the screen and
 * replays the log with freshly loaded handles.
 */
#include "runtime/picture_table/mask_cache.h"

#include "library/graphics/mask.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/saturate_int32.h"

#include <algorithm>
#include <climits>

MaskScreenCalls MaskCalls{SetupMaskScreen,        ReleaseMaskScreen,   ClearMaskScreenTo,
                          MakeMaskFromImageFile,  GetMaskHandleSize,   StampMaskOnMaskScreen,
                          DeleteMaskHandle,       DeleteAllMaskHandles};
Game_MaskCache MaskCache;

namespace {

int CallSetup() { return MaskCalls.setupMaskScreen ? MaskCalls.setupMaskScreen() : -1; }
void CallRelease() {
  if (MaskCalls.releaseMaskScreen) MaskCalls.releaseMaskScreen();
}
void CallClearTo(int value) {
  if (MaskCalls.clearMaskScreenTo) MaskCalls.clearMaskScreenTo(value);
}
int CallMake(const std::string& path) {
  return MaskCalls.makeMaskFromImageFile ? MaskCalls.makeMaskFromImageFile(path.c_str()) : -1;
}
void CallStamp(int x, int y, int handle, int mode) {
  if (MaskCalls.stampMaskOnMaskScreen) MaskCalls.stampMaskOnMaskScreen(x, y, handle, mode);
}
void CallDelete(int handle) {
  if (MaskCalls.deleteMaskHandle) MaskCalls.deleteMaskHandle(handle);
}
void CallDeleteAll() {
  if (MaskCalls.deleteAllMaskHandles) MaskCalls.deleteAllMaskHandles();
}

}  // namespace

void Game_MaskCache::AddEntry(int32_t kind, int32_t a, int32_t b, int32_t c, std::string name) {
  // Rebuild sets isRecording to 0, so replayed steps are not logged a second time. Any kind other
  // than 1 or -1 is ignored.
  if (isRecording <= 0) return;
  if (kind == 1) {
    replayLog.push_back({a, b, c});
    replayNames.push_back(std::move(name));
  } else if (kind == -1) {
    replayLog.clear();
    replayNames.clear();
    replayLog.push_back({kMaskFillMarker, -1, c});
    replayNames.emplace_back();
  }
}

void Game_MaskCache::Clear() {
  for (const auto& [name, handle] : maskHandles) CallDelete(handle);
  maskHandles.clear();
  // The blank fill is logged only when the screen exists, and it restarts the log from an empty
  // screen.
  if (maskScreenCreated == 1) {
    CallClearTo(0);
    AddEntry(-1, -1, -1, 0, "");
  }
}

void Game_MaskCache::CreateScreenIfNeeded() {
  if (maskScreenCreated != 0) return;
  // The result of setup is not checked: the screen counts as created, and a fill of 0 starts the
  // log.
  CallSetup();
  maskScreenCreated = 1;
  AddEntry(-1, -1, -1, 0, "");
}

void Game_MaskCache::Fill(int32_t value) {
  CreateScreenIfNeeded();
  CallClearTo(value);
  AddEntry(-1, -1, -1, value, "");
}

int32_t Game_MaskCache::MaskHandleOf(const std::string& name) {
  auto found = maskHandles.find(name);
  if (found != maskHandles.end()) return found->second;
  // The load path is the data folder followed by the name, while the map is keyed by the bare
  // name.
  const int32_t handle = CallMake(DataFolderPath + name);
  // A missing file stays in the map as -1, so that it is reported once, not at every stamp.
  maskHandles[name] = handle;
  if (handle == -1) {
    ShowErrorMessage(LocalizeText("■LoadGraphic error:以下のファイルが見つかりません"), name,
                     LocalizeText("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  }
  return handle;
}

void Game_MaskCache::DrawMask(int32_t x, int32_t y, int32_t mode, int32_t centre, std::string name) {
  CreateScreenIfNeeded();
  const int32_t handle = MaskHandleOf(name);
  // In int64 and saturated, so that no position a command can give overflows on the way.
  int64_t px = static_cast<int64_t>(x) * ScreenScale;
  // Example: with ScreenScale 2, a stamp at (100, 50) lands at (200, 100). Centring a 64 by 32
  // mask then moves it to (168, 84).
  int64_t py = static_cast<int64_t>(y) * ScreenScale;
  if (centre == 1) {
    // A mask that failed to load has no size: it is centred by nothing rather than by whatever the outputs held.
    int width = 0, height = 0;
    if (handle == -1 || !MaskCalls.getMaskHandleSize || MaskCalls.getMaskHandleSize(&width, &height, handle) != 0) {
      width = 0;
      height = 0;
    }
    px -= width / 2;
    py -= height / 2;
  }
  // x is clamped from below at -9998, so a logged stamp can never be mistaken for the fill marker
  // -9999; y is only saturated.
  x = static_cast<int32_t>(std::clamp<int64_t>(px, kMaskLowestStampX, INT32_MAX));
  y = SaturateToInt32(py);
  // A mode other than 0 or 1 is rejected only after the file has been loaded, so the file is still
  // loaded and a missing one still reported.
  if (mode != 0 && mode != 1) return;
  CallStamp(x, y, handle, mode);
  AddEntry(1, x, y, mode, std::move(name));
}

void Game_MaskCache::Rebuild() {
  isRecording = 0;
  maskHandles.clear();  // the library's delete-all below takes the handles
  CallRelease();
  CallDeleteAll();
  maskScreenCreated = 0;
  CallSetup();
  maskScreenCreated = 1;
  for (size_t i = 0; i < replayLog.size(); ++i) {
    const std::array<int32_t, 3>& entry = replayLog[i];
    if (entry[0] == kMaskFillMarker) {
      CallClearTo(entry[2]);
    } else {
      // The handle map was emptied above, so each name is loaded again once, and a missing file is
      // reported again.
      CallStamp(entry[0], entry[1], MaskHandleOf(replayNames[i]), entry[2]);
    }
  }
  // Recording resumes only after the replay, and the log is left unchanged.
  isRecording = 1;
}
