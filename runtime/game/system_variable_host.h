// The shell's side of the system variables and of the variable operation+ and string operation queries: the live
// system state's fields, the program-wide values, the sound manager, the window, the mouse, the key
// configuration and the string input's key-input handles, as the interpreter's host seam asks for them.
#pragma once

#include "runtime/interpreter/interpreter_seams.h"

// The host seam's system-value part, over the live game. The shell's interpreter host derives from it.
class SystemValuesHost : public Interpreter_HostSeam {
 public:
  bool ReadSystemField(int32_t number, int32_t& value) override;
  void WriteSystemField(int32_t number, int32_t value) override;
  bool ReadSystemText(int32_t number, std::string& text) override;
  void WriteSystemText(int32_t number, std::string text) override;
  const Game_EventInterpreter* MainInterpreter() override;
  int32_t GetKeyConfigCode(int32_t entry, bool keyboard) override;
  void SetKeyConfigCode(int32_t code, int32_t entry, bool keyboard) override;
  std::string KeyConfigName(int32_t entry, bool keyboard) override;
  void ApplyFrameSkip(int32_t level) override;
  bool MouseConfinable() override;
  bool MouseConfined() override;
  void SetMouseClientPos(int32_t x, int32_t y) override;
  void SetMouseCursorShow(int32_t show) override;
  bool WindowActive() override;
  uint32_t TickCount() override;
  int64_t ClockSeconds() override;
  void SetRandomSeed(int32_t seed) override;
  bool HardwareRendering() override;
  void ResetFontHandleCache() override;
  void SetSoundVolume(int32_t kind, int32_t volume) override;
  void SetSoundCorrection(int32_t kind, int32_t correction, bool live) override;
  void SetSoundTempo(int32_t kind, int32_t percent) override;
  double WindowScaleRate() override;
  void DesktopSize(int32_t& width, int32_t& height) override;
  void SetWindowScalePercent(int32_t percent) override;
  void SetWindowMode(int32_t mode) override;
  int32_t WindowMode() override;
  bool PendingMapChange(int32_t& map) override;
  int32_t SoundFigure(int32_t number) override;
  int32_t MemoryFigure(int32_t number) override;
  int32_t SoundFileLength(const std::string& name) override;
  bool PictureInfo(int32_t number, int32_t info, int32_t& value) override;
  bool PictureFileName(int32_t number, std::string& name) override;
  int32_t OpenKeyInput(int32_t maxLength, bool cancelAllowed, int32_t fontSize, int32_t thickness) override;
  void SetKeyInputText(int32_t handle, const std::string& text) override;
  int32_t GetKeyInputState(int32_t handle) override;
  std::string GetKeyInputText(int32_t handle) override;
  void FreeKeyInputHandle(int32_t handle) override;
};
