// The one OpenGL context of the process and the windows it shows frames in. The context is chosen by SDL's
// video driver: "offscreen" and "dummy" (headless) give an EGL context on Mesa's surfaceless platform, which shows
// nothing; any other driver gives an SDL GL 3.3 core context, made on a hidden helper window and moved to a device
// window when a swap chain is made for it. Either way a present remembers the texture it showed, and the capture
// hook stretches that texture to the window's client size, so headless and real runs capture alike. Main thread
// only.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/include/win_gdi.h"

#include <string>

namespace gl {

// Makes ready what a device back end needs: the renderer known and, unless it is a software rasteriser that the
// hardware devices refuse (see HardwareDeviceAllowed), the context made; logs the choice once. The renderer is
// learnt without loading the GL driver into this process when it can be: a probe process (this program again,
// see ProbeRenderer) makes a context and names its renderer. Only when the probe fails, or finds hardware, or
// ZARV_ALLOW_SOFTWARE_GL is on, is the context made here. False when there is no renderer at all.
bool EnsureContext();
// Makes the context whatever the renderer (a WARP device draws on a software rasteriser); false when none can be
// made.
bool MakeContext();
// Whether the context exists (EnsureContext can know the renderer without it).
bool ContextReady();
bool Headless();
// GL_RENDERER of the context, or of the probe's context before this process has one ("" before either).
const std::string& RendererName();
// Whether the renderer rasterises on the processor (Mesa's llvmpipe, softpipe and the like): what Direct3D calls
// WARP rather than a hardware adapter. False before the renderer is known.
bool SoftwareRasteriser();
// Whether a device may be made on a hardware adapter (a Direct3D 11 adapter or null adapter with the hardware
// driver type, a Direct3D 9 HAL device). Not on a software rasteriser, unless ZARV_ALLOW_SOFTWARE_GL is set to
// anything but "0": a player without a GPU is better served by the library's own software renderer, which is the
// front end's fall-back when the devices fail. The first refusal logs why. When allowed, the context is made
// (if the probe left it unmade); false without one.
bool HardwareDeviceAllowed();

// What a probe process found: the renderer its context got, and whether that is a software rasteriser.
struct RENDERER_PROBE {
  std::string renderer;
  bool software = false;
};
// Runs the probe: `program` (the running program's own file when null) started with the probe switch and the
// SDL video driver's name, which makes the context this process would make there, writes one line of answer to
// its standard output and ends. False when it cannot be started, ends without an answer, or has not answered
// within timeoutMs (it is then killed). Main thread only.
bool ProbeRenderer(const char* program, int timeoutMs, RENDERER_PROBE* answer);

// Whether a GL_RENDERER string names one of Mesa's software rasterisers (or another one known to draw on the
// processor).
bool IsSoftwareRendererName(const std::string& renderer);
bool HasExtension(const char* name);

// Prepares a window for presents: on the SDL path its SDL window is made an OpenGL one (re-created while no
// surface was taken from it). False when the window does not exist or cannot carry the context.
bool AttachWindow(HWND window);
// Shows rows [0, height) x [0, width) of the texture (memory row 0 on top) in the whole window, stretched: on the
// SDL path one blit into the window's drawable and a swap with the interval (0 or 1); headless nothing is copied.
// The texture is remembered as the window's picture for a capture, so its owner must not draw into it until it
// presents again. False when the window is gone.
bool PresentTexture(HWND window, GLuint texture, int width, int height, int interval);
// The window's last presented frame as the capture hook gives it (the texture stretched to the client size it was
// shown at); false when nothing was presented to it or its texture went away.
bool CaptureWindowFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame);
// Forgets the window's last present (the window or its swap chain went away).
void ForgetWindow(HWND window);
// The last device object that presents into the window went away: its framebuffer is dropped and, on the SDL
// path, the context leaves the window and the window becomes a plain one again, so that a software renderer
// falling back on it can take its surface.
void ReleaseWindow(HWND window);
// SDL's desktop full screen for the window, or windowed again.
bool SetWindowFullscreen(HWND window, bool fullscreen);

// Logs a message once per distinct text (faults of a caller that would repeat every frame).
void LogOnce(const std::string& message);

}  // namespace gl
