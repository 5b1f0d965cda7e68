/*
 * Serves the interpreter's system-variable host. Numbered fields and texts come from a few
 * program-wide values kept in this file, or else from the shared system state. The other calls
 * forward window, mouse, clock, sound, memory, picture and key-input requests to the library and
 * platform, adjusting the sound manager's music or background channel along the way. The window
 * mode is held in CurrentWindowMode: the first read derives it from the settings flag, and each
 * recognised mode change replaces it.
 */
#include "runtime/game/system_variable_host.h"

#include "library/core/clock.h"
#include "library/font/default_font.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/input/ime.h"
#include "library/input/input_state.h"
#include "library/input/key_input.h"
#include "library/core/handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_time.h"
#include "platform/include/win_user.h"
#include "runtime/data/basic_info.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/game_main.h"
#include "runtime/game/key_config.h"
#include "runtime/message/text_resources.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture/system_variable_fields.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/shell/game_random.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_manager.h"

#include <algorithm>
#include <vector>

namespace {

// The program-wide values behind system variables 75, 83 and 120: they outlive the title restart.
int32_t ClockMode = 0;
int32_t ClockOffset = 0;
int32_t RestartCause = 0;
// The text of the message shown or shown last (system string 25).
std::string LastMessageText;
// Where the window stands: 0 window, 1 maximised, 2 full screen (the settings file says which at start).
int32_t CurrentWindowMode = -1;

constexpr int kWindowStyleScaled = 7;
constexpr int kWindowStyleMaximised = 2;
constexpr int kBackScreen = -2;
// The longest string input (5000 bytes of the game's texts) in UTF-8, with room for its terminator.
constexpr size_t kKeyInputTextBytes = 5000 * 4 + 16;

// -1 means not yet read: the first call takes windowed (0) when the settings flag is nonzero and
// full screen (2) otherwise; maximised (1) only comes from SetWindowMode.
int32_t WindowModeNow() {
  if (CurrentWindowMode < 0) CurrentWindowMode = WindowModeFlag != 0 ? 0 : 2;
  return CurrentWindowMode;
}

// SendMessageW waits until the main window has handled the command, so the restore or maximise is
// done before the next step.
void SendSystemCommand(WPARAM command) {
  win::SendMessageW(GetMainWindowHwnd(), WM_SYSCOMMAND, command, 0);
}

// The cursor as system variable 74 wants it once the window changed.
void ShowCursorPerSetting() { ::SetMouseCursorShow(SystemState.mouseCursorShown != 0 ? 1 : 0); }

Game_SoundChannel& Channel(int32_t kind) { return kind == 0 ? SoundManager.music : SoundManager.background; }

}  // namespace

// Numbers 75, 83 and 120 come from this file's variables; others are delegated, and the delegate's
// answer says whether the number is known.
bool SystemValuesHost::ReadSystemField(int32_t number, int32_t& value) {
  switch (number) {
    case 75: value = ClockMode; return true;
    case 83: value = ClockOffset; return true;
    case 120: value = RestartCause; return true;
    default: return ReadSystemStateField(SystemState, number, value);
  }
}

void SystemValuesHost::WriteSystemField(int32_t number, int32_t value) {
  switch (number) {
    case 75: ClockMode = value; return;
    case 83: ClockOffset = value; return;
    case 120: RestartCause = value; return;
    default: WriteSystemStateField(SystemState, number, value); return;
  }
}

bool SystemValuesHost::ReadSystemText(int32_t number, std::string& text) {
  switch (number) {
    case 20: text = ProxyHost; return true;
    case 21: text = ProxyPort; return true;
    case 25: text = LastMessageText; return true;
    case 54: text = Environment.errorMessageText; return true;
    default: return ReadSystemStateText(SystemState, number, text);
  }
}

void SystemValuesHost::WriteSystemText(int32_t number, std::string text) {
  switch (number) {
    case 20: ProxyHost = std::move(text); return;
    case 21: ProxyPort = std::move(text); return;
    case 25: LastMessageText = std::move(text); return;
    default: WriteSystemStateText(SystemState, number, std::move(text)); return;
  }
}

const Game_EventInterpreter* SystemValuesHost::MainInterpreter() { return &SystemState.mainInterpreter; }

int32_t SystemValuesHost::GetKeyConfigCode(int32_t entry, bool keyboard) { return ::GetKeyConfigCode(entry, keyboard); }

void SystemValuesHost::SetKeyConfigCode(int32_t code, int32_t entry, bool keyboard) {
  ::SetKeyConfigCode(code, entry, keyboard);
}

std::string SystemValuesHost::KeyConfigName(int32_t entry, bool keyboard) { return GetPadButtonName(entry, keyboard); }

// The level goes to the system state and to the settings global, and the draw step is derived from
// it.
void SystemValuesHost::ApplyFrameSkip(int32_t level) {
  SystemState.frameSkipLevel = level;
  FrameSkipSetting = level;
  SystemState.drawStep = FrameSkipStepOf(level);
}

bool SystemValuesHost::MouseConfinable() { return WindowModeFlag != 0; }
// The mouse is confined only when windowed, the confine setting is exactly 1 and the cursor lock
// is set.
bool SystemValuesHost::MouseConfined() {
  return WindowModeFlag != 0 && Environment.confineMouse == 1 && Environment.cursorLock != 0;
}
void SystemValuesHost::SetMouseClientPos(int32_t x, int32_t y) { ::SetMouseClientPos(x, y); }
void SystemValuesHost::SetMouseCursorShow(int32_t show) { ::SetMouseCursorShow(show); }
bool SystemValuesHost::WindowActive() { return IsMainWindowActive() != 0; }
uint32_t SystemValuesHost::TickCount() {
  // A headless run with a fixed calendar reads the library's clock, which its driver keeps.
  if (HeadlessClockSeconds >= 0) return static_cast<uint32_t>(GetMilliSecondTick());
  return win::GetTickCount();
}
int64_t SystemValuesHost::ClockSeconds() { return GameClockSeconds(); }
void SystemValuesHost::SetRandomSeed(int32_t seed) { GameRandom(kGameRandomSetSeed, seed); }
bool SystemValuesHost::HardwareRendering() { return IsHardwareRendering() != 0; }
void SystemValuesHost::ResetFontHandleCache() { TextResources.ResetFontHandleCache(); }

// The target is the volume times the kind's correction over 100, computed in 64 bits: volume 80
// with correction 50 gives 40. With no fade running (counter -1), a fade of three frame units
// starts from the old target; for example it lasts 6 when FrameTimeUnit is 2.
void SystemValuesHost::SetSoundVolume(int32_t kind, int32_t volume) {
  Game_SoundChannel& c = Channel(kind);
  const int32_t correction = kind == 0 ? SystemState.musicVolume : SystemState.backgroundSoundVolume;
  (kind == 0 ? MusicListVolume : BackgroundSoundListVolume) = volume;
  const int previous = c.targetVolume;
  c.lastDirectVolume = volume;
  c.targetVolume = static_cast<int>(int64_t{volume} * correction / 100);
  if (c.fadeCounter == -1) {
    // A short change from the volume in effect, so that the step is not heard as a click.
    c.fadeInStartVolume = previous;
    c.fadeCounter = c.fadeLength = 3 * std::max(1, FrameTimeUnit);
  }
}

// Only a live change acts. Here the argument is the correction and the channel's first parameter
// is the volume, so correction 70 with volume 100 gives target 70. With no fade running, one
// starts at counter 0 from the current target.
void SystemValuesHost::SetSoundCorrection(int32_t kind, int32_t correction, bool live) {
  if (!live) return;
  Game_SoundChannel& c = Channel(kind);
  if (c.fadeCounter == -1) {
    c.fadeInStartVolume = c.targetVolume;
    c.fadeCounter = 0;
    c.fadeLength = std::max(1, c.fadeLength);
  }
  const int32_t volume = kind == 0 ? SystemState.musicParams[0] : SystemState.backgroundSoundParams[0];
  c.targetVolume = static_cast<int>(int64_t{correction} * volume / 100);
}

// The tempo is always stored. MIDI music goes to the MIDI master tempo (150 becomes 1.5), and only
// when MIDI is available. Other sound gets its base frequency scaled by the percent, so 44100 at
// 50 gives 22050.
void SystemValuesHost::SetSoundTempo(int32_t kind, int32_t percent) {
  Game_SoundChannel& c = Channel(kind);
  c.tempo = percent;
  if (kind == 0 && SoundManager.currentIsMidi) {
    if (MidiAvailable != 0) MidiSetMasterTempo(static_cast<float>(percent) / 100.0f);
    return;
  }
  if (c.currentHandle == 0 || GameSoundCalls.SetSoundHandleFrequency == nullptr) return;
  const int base = SoundManager.baseFrequencies[c.currentHandle];
  GameSoundCalls.SetSoundHandleFrequency(static_cast<int>(int64_t{base} * percent / 100), c.currentHandle);
}

// Only the horizontal rate is returned; both rates start at 1.0 in case the call writes nothing.
double SystemValuesHost::WindowScaleRate() {
  double x = 1.0, y = 1.0;
  GetWindowScaleRate(&x, &y);
  return x;
}

// These metrics give the client area of a full-screen window on the primary display, not the whole
// monitor.
void SystemValuesHost::DesktopSize(int32_t& width, int32_t& height) {
  width = win::GetSystemMetrics(SM_CXFULLSCREEN);
  height = win::GetSystemMetrics(SM_CYFULLSCREEN);
}

// A percent of 150 sets 1.51 and then 1.5. The mode becomes windowed here, while WindowModeFlag is
// left as it is.
void SystemValuesHost::SetWindowScalePercent(int32_t percent) {
  SendSystemCommand(SC_RESTORE);
  // Set once a little off and then exactly, so that the window is really resized when the rate is the same.
  SelectWindowStyle(kWindowStyleScaled);
  SetWindowScaleRate(percent / 100.0 + 0.01, 0.0);
  SelectWindowStyle(kWindowStyleScaled);
  SetWindowScaleRate(percent / 100.0, 0.0);
  CurrentWindowMode = 0;
}

// Unrecognised modes return with nothing changed. Leaving full screen reloads the game graphics,
// and entering full screen always does, even from full screen.
void SystemValuesHost::SetWindowMode(int32_t mode) {
  const int32_t before = WindowModeNow();
  const bool wasFullScreen = before == 2;
  if (mode == 0) {
    WindowModeFlag = 1;
    double scale = WindowScaleRate();
    // A windowed switch keeps the current scale unless it is near zero or the window was full
    // screen or maximised; in those cases 1.0 is used.
    if (scale <= 0.01 || wasFullScreen || before == 1) scale = 1.0;
    ChangeWindowMode(1);
    SelectDrawTarget(kBackScreen);
    SendSystemCommand(SC_RESTORE);
    ShowCursorPerSetting();
    if (wasFullScreen) ReloadGameGraphics();
    for (int i = 0; i < 2; ++i) {
      SelectWindowStyle(kWindowStyleScaled);
      SetWindowScaleRate(scale, 0.0);
    }
  } else if (mode == 1) {
    WindowModeFlag = 1;
    ChangeWindowMode(1);
    SelectDrawTarget(kBackScreen);
    SelectWindowStyle(kWindowStyleMaximised);
    SendSystemCommand(SC_MAXIMIZE);
    ShowCursorPerSetting();
    if (wasFullScreen) ReloadGameGraphics();
  } else if (mode == 2) {
    WindowModeFlag = 0;
    ChangeWindowMode(0);
    SelectDrawTarget(kBackScreen);
    ReloadGameGraphics();
    ShowCursorPerSetting();
  } else {
    return;
  }
  CurrentWindowMode = mode;
}

int32_t SystemValuesHost::WindowMode() { return WindowModeNow(); }

bool SystemValuesHost::PendingMapChange(int32_t& map) {
  if (Environment.MapChangeRequested == 0) return false;
  map = Environment.TargetMap;
  return true;
}

// Numbers 1, 3 and 5 read music, and all others read background sound. Numbers 1 and 2 give the
// playing number when it is within the kind's row limit, else -1; numbers 3 and 4 give the current
// position in milliseconds, and 5 or more the total length.
int32_t SystemValuesHost::SoundFigure(int32_t number) {
  const bool music = number == 1 || number == 3 || number == 5;
  const int32_t kind = music ? 0 : 1;
  const int32_t playing = music ? SystemState.currentMusicNumber : SystemState.currentBackgroundSoundNumber;
  const Game_SoundChannel& c = Channel(kind);
  if (number <= 2) {
    const int limit = SoundRows.rowLimits != nullptr ? SoundRows.rowLimits[kind] : 0;
    return playing >= 0 && playing < limit ? playing : -1;
  }
  // The MIDI player offers no position or length here: a MIDI piece answers 0.
  if (playing == -1 || c.currentHandle == 0 || (music && SoundManager.currentIsMidi)) return 0;
  const int64_t ms = number <= 4 ? GetSoundHandleCurrentTime(c.currentHandle) : GetSoundHandleTotalTime(c.currentHandle);
  // Keeps the low 32 bits, so an error value of -1 stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

// 22 gives this process's working set in MiB; any other number gives the available physical memory
// in MiB, so 3 GiB free gives 3072. A failed query gives 0.
int32_t SystemValuesHost::MemoryFigure(int32_t number) {
  if (number == 22) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    HANDLE process = win::OpenProcess(win::PROCESS_ALL_ACCESS, 0, win::GetCurrentProcessId());
    const bool ok = process != nullptr && win::GetProcessMemoryInfo(process, &counters, sizeof(counters)) != 0;
    if (process != nullptr) win::CloseHandle(process);
    return ok ? static_cast<int32_t>(counters.WorkingSetSize >> 20) : 0;
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (win::GlobalMemoryStatusEx(&status) == 0) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(status.ullAvailPhys >> 20));
}

// The file is loaded as a stream sound only to measure it, and its handle is deleted straight
// after; a failed load gives -1.
int32_t SystemValuesHost::SoundFileLength(const std::string& name) {
  const int handle = LoadStreamSoundFile(name.c_str());
  if (handle == -1) return -1;
  const int64_t ms = GetSoundHandleTotalTime(handle);
  HandleDelete(handle);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

bool SystemValuesHost::PictureInfo(int32_t number, int32_t info, int32_t& value) {
  Game_PictureEntry* entry = FindLivePicture(number);
  if (entry == nullptr) return false;
  value = entry->GetInfo(info);
  return true;
}

bool SystemValuesHost::PictureFileName(int32_t number, std::string& name) {
  if (FindLivePicture(number) == nullptr) return false;
  name = GetPictureFileName(number);
  return true;
}

// The default font's size, name, thickness and type are all set before the handle is created; then
// the IME is switched on and the new handle is made the current key input.
int32_t SystemValuesHost::OpenKeyInput(int32_t maxLength, bool cancelAllowed, int32_t fontSize, int32_t thickness) {
  SetDefaultFontSize(fontSize);
  // Font slot 4 is the string input's: its name when one was given, else the family of the message language.
  const std::string& name = !SystemState.currentFontName.empty() ? SystemState.currentFontName : TextResources.chosenFamily;
  if (!name.empty()) SetDefaultFontName(name.c_str(), -1);
  SetDefaultFontThickness(thickness);
  // A game without the render-mode byte reads -1 and gets type 0, the same as a nonzero byte.
  const bool antialiased = GameBasicInfo.SettingByte(BasicInfoBytes::FontRenderMode, -1) == 0;
  SetDefaultFontType(antialiased ? 2 : 0);
  SetIMEUseFlagAndRefresh(1);
  const int handle = CreateKeyInputHandle(maxLength, cancelAllowed ? 1 : 0, 0, 0, 0, 0);
  SetCurrentKeyInput(handle);
  return handle;
}

void SystemValuesHost::SetKeyInputText(int32_t handle, const std::string& text) { ::SetKeyInputText(text.c_str(), handle); }

int32_t SystemValuesHost::GetKeyInputState(int32_t handle) { return ::GetKeyInputState(handle); }

// An unknown handle gives an empty string without reading. The buffer fits 5000 characters at up
// to four UTF-8 bytes each, and its last byte is forced to zero so that the string always ends
// inside it.
std::string SystemValuesHost::GetKeyInputText(int32_t handle) {
  const KEY_INPUT_RECORD* record = GetKeyInputRecord(handle);
  if (record == nullptr) return {};
  std::vector<char> buffer(kKeyInputTextBytes, '\0');
  ::GetKeyInputText(buffer.data(), handle);
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void SystemValuesHost::FreeKeyInputHandle(int32_t handle) { ::FreeKeyInputHandle(handle); }
