// The process's OpenGL context: EGL on Mesa's surfaceless platform when SDL runs headless, else SDL's own GL
// context; and the per-window framebuffers that presents go through.
#include "platform/gl/gl_context.h"

#include "platform/user/window_registry.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace gl {
namespace {

struct WindowFrame {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  int width = 0;
  int height = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
  int presentCount = 0;
};

struct ContextState {
  bool tried = false;
  bool ready = false;
  bool headless = false;
  std::string renderer;
  std::set<std::string> extensions;
  EGLDisplay eglDisplay = EGL_NO_DISPLAY;
  EGLContext eglContext = EGL_NO_CONTEXT;
  SDL_Window* helperWindow = nullptr;
  SDL_GLContext sdlContext = nullptr;
  GLuint readFramebuffer = 0;
  std::map<HWND, WindowFrame> windows;
};

ContextState& State() {
  static ContextState state;
  return state;
}

bool HeadlessDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool MakeEglContext(ContextState& st) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return false;
  st.eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (st.eglDisplay == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(st.eglDisplay, &major, &minor)) return false;
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  st.eglContext = eglCreateContext(st.eglDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (st.eglContext == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(st.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, st.eglContext) == EGL_TRUE;
}

bool MakeSdlContext(ContextState& st) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // The context needs a window to be made on; the device windows get it when their swap chains are made.
  st.helperWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!st.helperWindow) return false;
  st.sdlContext = SDL_GL_CreateContext(st.helperWindow);
  if (!st.sdlContext) {
    SDL_DestroyWindow(st.helperWindow);
    st.helperWindow = nullptr;
    return false;
  }
  return SDL_GL_MakeCurrent(st.helperWindow, st.sdlContext) == 0;
}

// The client size of a live window; false when it is gone.
bool ClientSize(HWND window, int* width, int* height, SDL_Window** sdl) {
  std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w) return false;
  const RECT client = user::ClientScreenRect(*w);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
  if (sdl) *sdl = w->sdl;
  return true;
}

// Keeps the caller's framebuffer bindings across a present or capture.
struct FramebufferBindings {
  GLint draw = 0, read = 0;
  FramebufferBindings() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  }
  ~FramebufferBindings() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  }
};

// Mesa's software rasterisers build each frame's scene in blocks from malloc and free them all once the frame is
// drawn; a draw after a texture or blend change stores the whole rasteriser state again (tens of kilobytes), so
// a frame of a thousand such draws takes some 30 MB. With glibc's default trim threshold that memory goes back to
// the system at every frame end and is faulted in again by the next frame's copies, which made such frames about
// ten times slower than the drawing itself. The freed top of the heap is kept instead, up to a bound well above
// one frame's scene, unless whoever runs the process chose a trim threshold of their own.
void KeepSoftwareRasteriserScenes(const std::string& renderer) {
  if (renderer.find("llvmpipe") == std::string::npos && renderer.find("softpipe") == std::string::npos) return;
  if (std::getenv("MALLOC_TRIM_THRESHOLD_")) return;
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "trim_threshold")) {
    return;
  }
  constexpr int kKeptHeapTop = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
}

}  // namespace

bool EnsureContext() {
  ContextState& st = State();
  if (st.tried) return st.ready;
  st.tried = true;
  if (!user::EnsureVideo()) {
    std::fprintf(stderr, "gl: no video driver, so no OpenGL context\n");
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  st.headless = HeadlessDriver();
  st.ready = st.headless ? MakeEglContext(st) : MakeSdlContext(st);
  if (!st.ready) {
    std::fprintf(stderr, "gl: no OpenGL 3.3 core context (%s on SDL video driver \"%s\")\n",
                 st.headless ? "EGL surfaceless" : "SDL GL", driver ? driver : "");
    return false;
  }
  const GLubyte* renderer = glGetString(GL_RENDERER);
  st.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
  KeepSoftwareRasteriserScenes(st.renderer);
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    if (const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))) {
      st.extensions.insert(reinterpret_cast<const char*>(e));
    }
  }
  glGenFramebuffers(1, &st.readFramebuffer);
  std::fprintf(stderr, "gl: %s on SDL video driver \"%s\": %s\n", st.headless ? "EGL surfaceless" : "SDL GL context",
               driver ? driver : "", st.renderer.c_str());
  return true;
}

bool ContextReady() { return State().ready; }
bool Headless() { return State().headless; }
const std::string& RendererName() { return State().renderer; }
bool HasExtension(const char* name) { return State().extensions.count(name) != 0; }

bool AttachWindow(HWND window) {
  if (!EnsureContext()) return false;
  int width = 0, height = 0;
  if (!ClientSize(window, &width, &height, nullptr)) return false;
  if (State().headless) return true;
  return user::MakeWindowOpenGl(window);
}

bool PresentTexture(HWND window, GLuint texture, int width, int height, int interval) {
  ContextState& st = State();
  if (!st.ready) return false;
  int clientWidth = 0, clientHeight = 0;
  SDL_Window* sdl = nullptr;
  if (!ClientSize(window, &clientWidth, &clientHeight, &sdl)) return false;
  if (clientWidth <= 0 || clientHeight <= 0) return true;  // minimised: nothing to show
  FramebufferBindings keep;
  WindowFrame& frame = st.windows[window];
  if (frame.framebuffer == 0) {
    glGenFramebuffers(1, &frame.framebuffer);
    glGenRenderbuffers(1, &frame.colour);
  }
  if (frame.width != clientWidth || frame.height != clientHeight) {
    glBindRenderbuffer(GL_RENDERBUFFER, frame.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, clientWidth, clientHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.colour);
    frame.width = clientWidth;
    frame.height = clientHeight;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, st.readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.framebuffer);
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // Memory row 0 is the picture's top; the window framebuffer is bottom-up, so the blit turns it over.
  const bool sameSize = width == clientWidth && height == clientHeight;
  glBlitFramebuffer(0, 0, width, height, 0, clientHeight, clientWidth, 0, GL_COLOR_BUFFER_BIT,
                    sameSize ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  frame.sourceWidth = width;
  frame.sourceHeight = height;
  ++frame.presentCount;
  if (!st.headless && sdl) {
    SDL_GL_MakeCurrent(sdl, st.sdlContext);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int drawableWidth = clientWidth, drawableHeight = clientHeight;
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    glBlitFramebuffer(0, 0, clientWidth, clientHeight, 0, 0, drawableWidth, drawableHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    SDL_GL_SetSwapInterval(interval ? 1 : 0);
    SDL_GL_SwapWindow(sdl);
  } else {
    glFlush();
  }
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return true;
}

bool CaptureWindowFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame) {
  ContextState& st = State();
  auto found = st.windows.find(window);
  if (!frame || !st.ready || found == st.windows.end() || found->second.presentCount == 0) return false;
  const WindowFrame& w = found->second;
  FramebufferBindings keep;
  std::vector<uint8_t> rgba(static_cast<size_t>(w.width) * w.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, w.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w.width, w.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  frame->width = w.width;
  frame->height = w.height;
  frame->pixels.assign(static_cast<size_t>(w.width) * w.height, 0);
  for (int y = 0; y < w.height; ++y) {
    const uint8_t* row = rgba.data() + static_cast<size_t>(w.height - 1 - y) * w.width * 4;
    for (int x = 0; x < w.width; ++x) {
      frame->pixels[static_cast<size_t>(y) * w.width + x] =
          uint32_t{row[x * 4]} << 16 | uint32_t{row[x * 4 + 1]} << 8 | row[x * 4 + 2];
    }
  }
  frame->destination = RECT{0, 0, w.width, w.height};
  frame->sourceWidth = w.sourceWidth;
  frame->sourceHeight = w.sourceHeight;
  frame->presentCount = w.presentCount;
  return true;
}

void ForgetWindow(HWND window) {
  ContextState& st = State();
  auto found = st.windows.find(window);
  if (found == st.windows.end()) return;
  if (st.ready) {
    glDeleteFramebuffers(1, &found->second.framebuffer);
    glDeleteRenderbuffers(1, &found->second.colour);
  }
  st.windows.erase(found);
}

void ReleaseWindow(HWND window) {
  ContextState& st = State();
  if (st.ready && !st.headless) {
    SDL_Window* sdl = nullptr;
    {
      std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
      if (user::Window* w = user::FindWindowRecord(window)) sdl = w->sdl;
    }
    // The context goes back to its own hidden window before the window's objects go and the window changes.
    if (sdl && SDL_GL_GetCurrentWindow() == sdl) SDL_GL_MakeCurrent(st.helperWindow, st.sdlContext);
  }
  ForgetWindow(window);
  if (!st.headless) user::MakeWindowPlain(window);
}

bool SetWindowFullscreen(HWND window, bool fullscreen) {
  std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w || !w->sdl) return false;
  const uint32_t flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  if (SDL_SetWindowFullscreen(w->sdl, flags) != 0) return false;
  w->fullScreenFlags = flags;
  return true;
}

void LogOnce(const std::string& message) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> g(lock);
  if (said.insert(message).second) std::fprintf(stderr, "gl: %s\n", message.c_str());
}

}  // namespace gl

bool PlatformWindowHeldByOpenGl(HWND window) {
  std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w || !w->sdl) return false;
  return (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL) != 0 || SDL_GL_GetCurrentWindow() == w->sdl;
}
