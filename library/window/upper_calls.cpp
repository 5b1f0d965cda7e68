/*
 * Gives each call table a do-nothing default at static initialisation, so the window procedure and
 * pump can call any entry without null checks before library start-up installs the real functions.
 * A template deduces each entry's signature from the member's own type and returns a
 * value-initialised result. ResetUpperCalls copies the same defaults back over whatever start-up
 * installed.
 */
#include "library/window/upper_calls.h"

namespace {

// The entry of an area not filled in: does nothing and returns 0 (or null).
template <typename F>
struct Nothing;
// Matches plain function-pointer types only, and ignores the arguments. R{} is 0 for int and
// intptr_t and null for void*; any other member type finds no definition and fails to compile.
template <typename R, typename... A>
struct Nothing<R (*)(A...)> {
  static R Call(A...) { return R{}; }
};

// Aggregate initialisation is positional, in member order. A member added to the struct without an
// entry here is left a null pointer, which the window side would then call.
constexpr GRAPHICS_CALLS kNoGraphics{
    Nothing<decltype(GRAPHICS_CALLS::QueryFullScreenResolutionMode)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::GetGraphModeSize)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::QueryScreenState)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_EnumerateDisplays)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_SelectFullScreenDisplayMode)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::ConvertDisplayPosToScreenPos)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::ConvertScreenPosToDisplayPos)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::ChangeScreenModeBase)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::GetDrawTargetHandle)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::GetFlipWaitsForVBlank)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::SetFlipWaitsForVBlank)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::IsMaskDrawingRequested)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::SwitchMaskDrawing)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::IsFullScreenResolutionChanged)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::IsGraphRestoreCallbackSet)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::RefreshWindowFromBackBuffer)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_RestoreGraphicsSystem)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_Api_ReleaseDeviceObjects)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_Api_CheckDeviceLost)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_Api_ReleaseIdleMemoryCaches)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_D3D11_Device_SetFullscreen)>::Call,
    Nothing<decltype(GRAPHICS_CALLS::Graphics_GetDirectDrawObject)>::Call,
};

constexpr SOUND_CALLS kNoSound{
    Nothing<decltype(SOUND_CALLS::ProcessStreamSounds)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessSoftSoundPlayers)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessSoundBufferCycles)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessPlayingSoundHandles)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessAutoDeleteSoundHandles)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessMusicHandles)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessAudioDeviceChange)>::Call,
    Nothing<decltype(SOUND_CALLS::SetSoundHandlesPause)>::Call,
    Nothing<decltype(SOUND_CALLS::SetSoftSoundPlayersPause)>::Call,
    Nothing<decltype(SOUND_CALLS::ProcessMciMidiNotify)>::Call,
    Nothing<decltype(SOUND_CALLS::IsSoundThreadRunning)>::Call,
};

constexpr MOVIE_CALLS kNoMovie{
    Nothing<decltype(MOVIE_CALLS::PauseAllMovies)>::Call,
    Nothing<decltype(MOVIE_CALLS::ResumeAllMovies)>::Call,
};

constexpr INPUT_CALLS kNoInput{
    Nothing<decltype(INPUT_CALLS::RefreshKeyboardState)>::Call,
    Nothing<decltype(INPUT_CALLS::GetMouseClientPos)>::Call,
    Nothing<decltype(INPUT_CALLS::AddTouchFrame)>::Call,
    Nothing<decltype(INPUT_CALLS::SetF10HeldFlag)>::Call,
    Nothing<decltype(INPUT_CALLS::ClearF10HeldFlag)>::Call,
    Nothing<decltype(INPUT_CALLS::ReacquireInputDevicesWin)>::Call,
    Nothing<decltype(INPUT_CALLS::SetupJoypads)>::Call,
    Nothing<decltype(INPUT_CALLS::ProcessJoypadVibration)>::Call,
    Nothing<decltype(INPUT_CALLS::UpdateJoypadVibration)>::Call,
    Nothing<decltype(INPUT_CALLS::ProcessKeyInput)>::Call,
    Nothing<decltype(INPUT_CALLS::PushInputChar)>::Call,
    Nothing<decltype(INPUT_CALLS::InputCharRingIsFull)>::Call,
    Nothing<decltype(INPUT_CALLS::ImeCatchUpOnActivation)>::Call,
    Nothing<decltype(INPUT_CALLS::IsIMEOpen)>::Call,
    Nothing<decltype(INPUT_CALLS::IsIMECompositionOpen)>::Call,
    Nothing<decltype(INPUT_CALLS::HandleIMEMessage)>::Call,
};

}  // namespace

// Copies, not references, of the defaults, so start-up can overwrite single entries.
GRAPHICS_CALLS GraphicsCalls = kNoGraphics;
SOUND_CALLS SoundCalls = kNoSound;
MOVIE_CALLS MovieCalls = kNoMovie;
INPUT_CALLS InputCalls = kNoInput;

void ResetUpperCalls() {
  // All four tables are reset together, so no table mixes real and default entries after a reset.
  GraphicsCalls = kNoGraphics;
  SoundCalls = kNoSound;
  MovieCalls = kNoMovie;
  InputCalls = kNoInput;
}
