/*
 * Fills the library's cross-area call tables (graphics, fonts, models, sound, input, movies,
 * window) with functions from those areas, so one area reaches another only through a table.
 * InstallAreaCalls runs during static initialization of this file, through kInstalledBeforeMain.
 * Some entries are lambdas that adapt argument order or add guards. One example is the window wait
 * used by sound, which waits only while the main window is inactive. Others are the key-input text
 * calls, which reorder font and edge colour, and the Direct3D 9 movie surface lookup, which
 * returns null unless a Theora decoder exists.
 */
#include "library/system/area_calls.h"

#include "library/font/default_font.h"
#include "library/font/font_graphics_calls.h"
#include "library/font/font_handle.h"
#include "library/graphics/font_graph_calls.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d9/d3d9_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/graphics/mask.h"
#include "library/graphics/string_draw.h"
#include "library/input/game_pad.h"
#include "library/input/input_state.h"
#include "library/input/ime.h"
#include "library/input/key_input.h"
#include "library/input/key_input_draw.h"
#include "library/sound/music_handle.h"
#include "library/sound/soft_sound_player.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/midi_output.h"
#include "library/sound/windows/sound_output.h"
#include "library/sound/windows/wasapi_output.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/graph_model_calls.h"
#include "library/model/live2d_system.h"
#include "library/model/model_draw.h"
#include "library/model/model_system.h"
#include "library/movie/movie_handle_data.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_movie_decoder.h"
#include "library/window/message_pump.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"

void InstallAreaCalls() {
  GraphModelCalls = GRAPH_MODEL_CALLS{MDL_DeleteAllModels,         MDL_DeleteAllModelBases,
                                      DeleteAllLive2DModels,       MDL_FlushPendingModelDraw,
                                      MDL_ReleaseAllVertexBuffers, MDL_CreateAllVertexBuffers};
  FontGraphicsCalls = FONT_GRAPHICS_CALLS{
      GetScreenColorBitDepth,
      [](int handle, int) { return DeleteGraphHandle(handle); },
      IsHardwareRendering,
      Graphics_Api_IsDeviceReady,
      FontGraphs_GetMaxTextureSize,
      FontGraphs_GetScreenSize,
      FontGraphs_GetTextureColorFormat,
      FontGraphs_MakeCacheGraph,
      FontGraphs_DeriveGraph,
      FontGraphs_SetGraphLostNotifier,
      FontGraphs_QueryGraphTextureSize,
      FontGraphs_TransferBaseImageToGraph,
      QueryGraphSize,
      FontGraphs_MakeDivGraphsFromMemoryImage,
  };
  GraphicsCalls = GRAPHICS_CALLS{
      QueryFullScreenResolutionMode,
      GetGraphModeSize,
      QueryScreenState,
      Graphics_EnumerateDisplays,
      Graphics_SelectFullScreenDisplayMode,
      ConvertDisplayPosToScreenPos,
      ConvertScreenPosToDisplayPos,
      ChangeScreenModeBase,
      GetDrawTargetHandle,
      GetFlipWaitsForVBlank,
      SetFlipWaitsForVBlank,
      IsMaskDrawingRequested,
      SwitchMaskDrawing,
      IsFullScreenResolutionChanged,
      IsGraphRestoreCallbackSet,
      RefreshWindowFromBackBuffer,
      Graphics_RestoreGraphicsSystem,
      Graphics_Api_ReleaseDeviceObjects,
      Graphics_Api_CheckDeviceLost,
      Graphics_Api_ReleaseIdleMemoryCaches,
      Graphics_D3D11_Device_SetFullscreen,
      Graphics_GetDirectDrawObject,
  };
  // This includes ProcessAudioDeviceChange, which lets the message pump restart WASAPI output
  // after DeviceChangedFlag is raised.
  SoundCalls = SOUND_CALLS{
      ProcessStreamSounds,
      ProcessSoftSoundPlayers,
      ProcessSoundBufferCycles,
      ProcessPlayingSoundHandles,
      ProcessAutoDeleteSoundHandles,
      ProcessMusicHandles,
      ProcessAudioDeviceChange,
      SetSoundHandlesPause,
      SetSoftSoundPlayersPause,
      ProcessMciMidiNotify,
      IsSoundThreadRunning,
  };
  SoundWindowCalls = SOUND_WINDOW_CALLS{
      [] {
        // No wait happens while an activation is in progress. The call always returns 0.
        if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
        return 0;
      },
      GetMainWindowHwnd,
  };
  // The sound thread gets only four of the sound steps, in its own order.
  SoundThreadCalls = SOUND_THREAD_CALLS{
      ProcessStreamSounds,
      ProcessSoundBufferCycles,
      ProcessPlayingSoundHandles,
      ProcessSoftSoundPlayers,
  };
  MovieCalls = MOVIE_CALLS{
      PauseAllMovies,
      ResumeAllMovies,
  };
  // Key-input drawing: fonts, the draw area, colours, boxes and the string engine.
  KeyInputDrawCalls.GetDefaultFontHandle = GetDefaultFontHandle;
  KeyInputDrawCalls.GetFontSize = GetFontSize;
  KeyInputDrawCalls.QueryDrawClipRect = QueryDrawClipRect;
  KeyInputDrawCalls.GetColorCode = GetColorCode;
  KeyInputDrawCalls.PaintBox = PaintBox;
  // The drawing function takes the font before the edge colour, plus a trailing 0.
  KeyInputDrawCalls.DrawStringW = [](int x, int y, const char16_t* text, int units, uint32_t color,
                                     uint32_t edgeColor, int font) {
    return DrawTextWithFontW(x, y, text, units, color, font, edgeColor, 0);
  };
  KeyInputDrawCalls.DrawScaledStringW = [](int x, int y, double sx, double sy, const char16_t* text, int units,
                                           uint32_t color, uint32_t edgeColor, int font) {
    // This uses the same reordering as DrawStringW, with the scale factors passed through.
    return DrawScaledStringW(x, y, sx, sy, text, units, color, font, edgeColor, 0);
  };
  KeyInputDrawCalls.GetStringWidthW = [](const char16_t* text, int units, int font) {
    // The text is not zero-terminated: units is the count to measure (0 measures nothing).
    return units > 0 ? GetTextWidthWithFontW(text, units, -1, font, 0) : 0;
  };
  // Input calls cover keyboard, mouse, touch, F10, joypads with vibration, key input and the IME.
  InputCalls = INPUT_CALLS{
      RefreshKeyboardState,
      GetMouseClientPos,
      AddTouchFrame,
      SetF10HeldFlag,
      ClearF10HeldFlag,
      ReacquireInputDevicesWin,
      SetupJoypads,
      ProcessJoypadVibration,
      UpdateJoypadVibration,
      ProcessKeyInput,
      PushInputChar,
      InputCharRingIsFull,
      ImeCatchUpOnActivation,
      IsIMEOpen,
      IsIMECompositionOpen,
      HandleIMEMessage,
  };
  // A device release marks the movies of graphs: a Theora movie makes its device surface again.
  D3D11DeviceCalls = D3D11_DEVICE_CALLS{InputSystemTerminate, InputSystemInitialize, InvalidateMovieSurface};
  // The Direct3D 9 back end copies a Theora movie's device frame surface, when the decoder has one.
  D3D9MovieFrameSurface = [](MOVIE_HANDLE_DATA* movie) -> IDirect3DSurface9* {
    // A null movie, a non-Theora movie or a missing decoder yields null, so there is no surface to
    // copy.
    if (movie == nullptr || !movie->theora || movie->decoder == nullptr) return nullptr;
    return reinterpret_cast<IDirect3DSurface9*>(GetTheoraYuvSurface(movie->decoder));
  };
}

namespace {
// The comma expression exists only to run InstallAreaCalls once at static initialization; the
// stored bool carries nothing.
const bool kInstalledBeforeMain = (InstallAreaCalls(), true);
}  // namespace
