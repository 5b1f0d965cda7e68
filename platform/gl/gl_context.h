// The one OpenGL context of the process and the windows it shows frames in. The context is chosen by SDL's
// video driver: "offscreen" and "dummy" (headless) give an EGL context on Mesa's surfaceless platform, whose
// window framebuffers are off-screen; any other driver gives an SDL GL 3.3 core context, made on a hidden helper
// window and moved to a device window when a swap chain is made for it. Either way each window has a window
// framebuffer of its client size that Present blits into and that the capture hook reads, so headless and
// real runs capture alike. Main thread only.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/include/win_gdi.h"

#include <string>

namespace gl {

// Makes the context when there is none yet (logging the choice once); false when none can be made.
bool EnsureContext();
bool ContextReady();
bool Headless();
// GL_RENDERER of the context ("" before it exists).
const std::string& RendererName();
bool HasExtension(const char* name);

// Prepares a window for presents: on the SDL path its SDL window is made an OpenGL one (re-created while no
// surface was taken from it). False when the window does not exist or cannot carry the context.
bool AttachWindow(HWND window);
// Blits rows [0, height) x [0, width) of the texture (memory row 0 on top) into the whole window framebuffer,
// stretched, and shows it (SDL path: swap with the interval, 0 or 1). False when the window is gone.
bool PresentTexture(HWND window, GLuint texture, int width, int height, int interval);
// The window's last presented frame as the capture hook gives it; false when nothing was presented to it.
bool CaptureWindowFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame);
// Drops the window's framebuffer (the window or its swap chain went away).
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
