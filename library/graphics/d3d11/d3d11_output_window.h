// The windows the Direct3D 11 back end presents into: a table of output windows (a window, its swap chain and the
// swap chain's back buffer with its views), the sub back buffer of the screen's size that the frame is drawn
// into, and the present, which stretches the sub back buffer into the window's back buffer and presents it.
// The window can so be scaled, maximised or shown full screen at another size while the screen keeps its size.
#pragma once

#include "platform/include/win_d3d11.h"
#include "platform/include/win_dxgi.h"

inline constexpr int D3D11_OUTPUT_WINDOW_MAX = 256;

struct D3D11_OUTPUT_WINDOW {
  int used;
  HWND window;
  int mainTarget;  // 1: sizes come from the screen settings; 0: from the window's own client area
  int fullscreen;  // made for exclusive full screen
  IDXGISwapChain* swapChain;
  DXGI_SWAP_CHAIN_DESC desc;  // read back after creation; desc.OutputWindow is the key records are found by
  IDXGIOutput* output;
  IDXGIOutput1* output1;
  ID3D11Texture2D* backBuffer;
  D3D11_TEXTURE2D_DESC backBufferDesc;  // Width and Height: the current back-buffer size
  ID3D11ShaderResourceView* backBufferView;
  ID3D11RenderTargetView* backBufferTarget;
};

struct D3D11_OUTPUT_WINDOW_TABLE {
  D3D11_OUTPUT_WINDOW records[D3D11_OUTPUT_WINDOW_MAX];
  int usedCount;
  int presentTarget;          // the record the present shows (0, the main window)
  int mainFullscreenState;    // 1 while the swap chain of record 0 is in full-screen state
};
extern D3D11_OUTPUT_WINDOW_TABLE D3D11OutputWindows;

struct D3D11_SUB_BACK_BUFFER {
  int width, height;  // the screen size when it was made
  ID3D11Texture2D* multisampleTexture;
  ID3D11Texture2D* texture;  // single-sampled: the source of the present
  ID3D11RenderTargetView* target;  // on multisampleTexture when it exists, else on texture
  ID3D11ShaderResourceView* view;  // on texture
  DXGI_FORMAT format;
  void* copyBuffer;  // for a caller's screen image; no caller supplies one, so it stays null
};
extern D3D11_SUB_BACK_BUFFER D3D11SubBackBuffer;

// The screen's sample count and quality for swap chains and the sub back buffer: nothing sets a count above 1,
// and the creations write back what the device allows (1 and 0).
struct D3D11_SCREEN_SAMPLES {
  int count;
  int quality;
};
extern D3D11_SCREEN_SAMPLES D3D11ScreenSamples;

int Graphics_D3D11_OutputWindow_Create(HWND window, int mainTarget);
int Graphics_D3D11_OutputWindow_CreateSwapChain(int index);
int Graphics_D3D11_OutputWindow_BindBackBuffer(int index);
int Graphics_D3D11_OutputWindow_FreeViews(int index);
int Graphics_D3D11_OutputWindow_Resize(int index, int width, int height);
int Graphics_D3D11_OutputWindow_RemakeSwapChain(int index);
int Graphics_D3D11_OutputWindow_Release(HWND window, int index);
int Graphics_D3D11_OutputWindow_SetPresentTarget(int index);

// Accessors the device code uses: the swap chain, its output and the full-screen state of a record (null for an
// index outside the table), and the back buffer with its render-target view.
IDXGISwapChain* Graphics_D3D11_OutputWindow_SwapChain(int index);
IDXGIOutput* Graphics_D3D11_OutputWindow_Output(int index);
int* Graphics_D3D11_OutputWindow_FullscreenState(int index);
void Graphics_D3D11_OutputWindow_BackBuffer(int index, ID3D11Texture2D** texture, ID3D11RenderTargetView** view);

int Graphics_D3D11_Device_SetupSubBackBuffer();
int Graphics_D3D11_Device_ReleaseSubBackBuffer();
// 1 while the sub back buffer exists.
int Graphics_D3D11_Device_HasSubBackBuffer();
int Graphics_D3D11_Target_PrepareSubBackBuffer();
int Graphics_D3D11_Device_Present();

// The present's rectangles: the source S in the sub back buffer and the destination D in the back buffer.
struct D3D11_PRESENT_INPUT {
  int screenWidth, screenHeight;
  int windowed;
  int resolutionMode;  // full-screen resolution mode
  int emulation320x240;
  double rateX, rateY;  // the window scale rates
  int maximisedCentred;  // maximised without frame resizing and without the maximised-placement flag
  int maximisedWindowWidth, maximisedWindowHeight;  // the maximised window's outer size
  int frameWidth, frameHeight;  // what the frame adds to the client area
  int toolbar;           // the window has a tool bar
  int toolbarAtBottom;   // neither frame resizing nor the maximised-placement flag: the picture sits at the bottom
  int toolbarHeight;
  int clientHeight;
  RECT scalingRect;      // full-screen modes 0, 1 and 3
  int backBufferWidth, backBufferHeight;
};
struct D3D11_PRESENT_RECTS {
  RECT source;
  RECT destination;
};
D3D11_PRESENT_RECTS Graphics_D3D11_PresentRects(const D3D11_PRESENT_INPUT& in);
