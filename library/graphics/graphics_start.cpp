#include "library/graphics/graphics_start.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/font/default_font.h"
#include "library/graphics/camera.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/mask.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/graphics/thickness_spans.h"
#include "library/image/color_code.h"
#include "library/image/mem_img_state.h"

namespace {

void RegisterHandleTypes() {
  HandleTypeInitialize(GRAPH_HANDLE_TYPE, static_cast<int>(sizeof(GRAPH_HANDLE_DATA)), GRAPH_HANDLE_MAX, nullptr,
                       GraphHandleTerminate, GraphHandleDumpLine, u"Graph");
  RegisterDeviceObjectHandleTypes();
}

void TerminateHandleTypes() {
  TerminateDeviceObjectHandleTypes();
  HandleTypeTerminate(GRAPH_HANDLE_TYPE);
}

}  // namespace

int Graphics_StartUp() {
  if (GraphicsModule.graphicsInitialised) return 0;
  if (GraphicsSettings.screenWidth == 0 || GraphicsSettings.screenHeight == 0) {
    GraphicsSettings.screenWidth = 640;
    GraphicsSettings.screenHeight = 480;
    SetDefaultAspectSize(640, 480);
  }
  if (GraphicsSettings.screenColorBits == 0) {
    GraphicsSettings.screenColorBits = 16;
    SetMemImgDefaultFormat(0);
  }
  RegisterHandleTypes();
  if (Graphics_Api_Initialize() < 0) {
    Graphics_ShutDown();
    return -1;
  }
  GraphicsModule.graphicsInitialised = 1;
  // Colour codes are pixels of the screen format in software: without this a 32-bit screen got 16-bit codes.
  SetColorCodeScreenState(GraphicsModule.hardwareRenderingActive, GetScreenColorBitDepth());
  if (GraphicsModule.hardwareRenderingActive) {
    Graphics_Api_SetupGraphicsSystem();
  } else if (Graphics_CreateScreenMemImages() < 0) {
    // Without its screen images the software path would draw into nothing for the whole run.
    LogWriteTextUTF16LE(u"ソフトウエアレンダリング用の画面イメージを作成できなかったため、グラフィックスの初期化に失敗しました\n");
    Graphics_ShutDown();
    return -1;
  }
  ResetDrawSettings();
  // Handles of an earlier start are gone with their handle types: nothing in the filter cache is loaded.
  ImageFilter_ResetShaderHandles();
  InitializeMemImgTables();
  InitializeFontModule();
  InitializeMaskModule();
  if (Graphics_Api_AfterSetup() < 0) {
    Graphics_ShutDown();
    return -1;
  }
  for (int i = 0; i < 6; ++i) {
    EraseDrawTargetRect(nullptr);
    GraphicsSettings.presentingFrame = 1;
    Graphics_Api_PresentFrame();
    GraphicsSettings.presentingFrame = 0;
  }
  return 0;
}

int Graphics_ShutDown() {
  TerminateFontModule();
  if (!GraphicsModule.graphicsInitialised) {
    // A start-up that failed before the module was marked started still registered its handle types.
    TerminateHandleTypes();
    return 0;
  }
  GraphicsModule.shuttingDown = 1;
  TerminateMaskModule();
  Graphics_DeleteAllModels();
  Graphics_DeleteAllModelBases();
  Graphics_DeleteAllLive2DModels();
  HandleDeleteAllOfType(GRAPH_HANDLE_TYPE, GraphKeptByDeleteAll);
  HandleDeleteAllOfType(18);
  Graphics_Api_ReleaseMemoryCaches();
  for (int type : {15, 16, 19, 12}) HandleDeleteAllOfType(type);
  RemoveAllLights();
  RemoveLight(Lights.defaultLight);
  Lights.defaultLight = -1;
  Graphics_ReleaseScreenMemImages();
  Graphics_ReleaseWorkBuffers();
  Graphics_ReleaseVertexWorkBuffer();
  Graphics_Api_Terminate();
  TerminateHandleTypes();
  GraphicsModule.shuttingDown = 0;
  GraphicsModule.graphicsInitialised = 0;
  return 0;
}
