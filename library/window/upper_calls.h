// The window side stands below the input, graphics, sound and movie areas, yet its procedure and its pump must
// reach them: a repaint presents the back buffer, a deactivation pauses the sound, a WM_CHAR feeds the key-input
// ring, every pump lets the sound streams run. It reaches them through these tables, which library start-up
// fills with each area's functions before the window exists. An entry not filled does nothing and returns 0,
// so that the window side works (and can be tested) on its own.
#pragma once

#include "library/window/graphics_settings.h"
#include "library/window/touch_frame.h"

#include <cstdint>

struct GRAPHICS_CALLS {
  int (*QueryFullScreenResolutionMode)();
  int (*GetGraphModeSize)(int* width, int* height);
  int (*QueryScreenState)(int* width, int* height, int* colorBits);
  int (*Graphics_EnumerateDisplays)();
  int (*Graphics_SelectFullScreenDisplayMode)(DISPLAY_MODE* out);
  int (*ConvertDisplayPosToScreenPos)(int x, int y, int* outX, int* outY);
  int (*ConvertScreenPosToDisplayPos)(int x, int y, int* outX, int* outY);
  int (*ChangeScreenModeBase)(int width, int height, int colorBits, int windowModeFlag, int refreshRate, int last);
  int (*GetDrawTargetHandle)();
  int (*GetFlipWaitsForVBlank)();
  int (*SetFlipWaitsForVBlank)(int flag);
  int (*IsMaskDrawingRequested)();
  int (*SwitchMaskDrawing)(int flag);
  int (*IsFullScreenResolutionChanged)();
  int (*IsGraphRestoreCallbackSet)();
  int (*RefreshWindowFromBackBuffer)();
  int (*Graphics_RestoreGraphicsSystem)();
  int (*Graphics_Api_ReleaseDeviceObjects)();
  int (*Graphics_Api_CheckDeviceLost)();
  int (*Graphics_Api_ReleaseIdleMemoryCaches)();
  int (*Graphics_D3D11_Device_SetFullscreen)(int flag);
  void* (*Graphics_GetDirectDrawObject)();
};

struct SOUND_CALLS {
  int (*ProcessStreamSounds)();
  int (*ProcessSoftSoundPlayers)();
  int (*ProcessSoundBufferCycles)();
  int (*ProcessPlayingSoundHandles)();
  int (*ProcessAutoDeleteSoundHandles)();
  int (*ProcessMusicHandles)();
  int (*ProcessAudioDeviceChange)();
  int (*SetSoundHandlesPause)(int flag);
  int (*SetSoftSoundPlayersPause)(int flag);
  int (*ProcessMciMidiNotify)();
  int (*IsSoundThreadRunning)();  // 1 while the sound thread does the refills; else the pump does them
};

struct MOVIE_CALLS {
  int (*PauseAllMovies)();
  int (*ResumeAllMovies)();
};

// Keyboard, mouse, touch and pads, and the key-input ring with the IME.
struct INPUT_CALLS {
  int (*RefreshKeyboardState)(int pumpFirst);
  int (*GetMouseClientPos)(int* x, int* y);
  int (*AddTouchFrame)(const TOUCH_FRAME* frame);
  int (*SetF10HeldFlag)();
  int (*ClearF10HeldFlag)();
  int (*ReacquireInputDevicesWin)();
  int (*SetupJoypads)();
  int (*ProcessJoypadVibration)();
  int (*UpdateJoypadVibration)();
  int (*ProcessKeyInput)();
  int (*PushInputChar)(char16_t ch);
  int (*InputCharRingIsFull)();
  int (*ImeCatchUpOnActivation)();
  int (*IsIMEOpen)();
  int (*IsIMECompositionOpen)();
  intptr_t (*HandleIMEMessage)(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
};

extern GRAPHICS_CALLS GraphicsCalls;
extern SOUND_CALLS SoundCalls;
extern MOVIE_CALLS MovieCalls;
extern INPUT_CALLS InputCalls;

// Puts the do-nothing entries back (for tests that run the window side without the areas above it).
void ResetUpperCalls();
