// The process's OpenGL context: EGL on Mesa's surfaceless platform when SDL runs headless, else SDL's own GL
// context; and the per-window framebuffers that presents go through.
#include "platform/gl/gl_context.h"

#include "platform/include/win_time.h"
#include "platform/user/window_registry.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace gl {
namespace {

// A window's last present: the texture shown and the sizes. The picture is shown straight from the texture (on
// the SDL path) and stretched into a framebuffer only when it is captured, so a present copies the frame once at
// most.
struct WindowFrame {
  GLuint texture = 0;
  int width = 0;  // the client size it was shown at
  int height = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
  int presentCount = 0;
};

struct ContextState {
  bool learnt = false;          // the renderer was asked for
  bool known = false;           // and found, by the probe or by the context
  bool contextTried = false;
  bool ready = false;           // the context exists
  bool headless = false;
  bool software = false;
  std::string renderer;
  std::set<std::string> extensions;
  EGLDisplay eglDisplay = EGL_NO_DISPLAY;
  EGLContext eglContext = EGL_NO_CONTEXT;
  SDL_Window* helperWindow = nullptr;
  SDL_GLContext sdlContext = nullptr;
  GLuint readFramebuffer = 0;
  // What a capture stretches a presented texture into; grown to the largest window captured.
  GLuint captureFramebuffer = 0, captureColour = 0;
  int captureWidth = 0, captureHeight = 0;
  std::map<HWND, WindowFrame> windows;
};

ContextState& State() {
  static ContextState state;
  return state;
}

bool HeadlessDriverName(const char* driver) {
  return driver == nullptr || *driver == '\0' || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

bool HeadlessDriver() { return HeadlessDriverName(SDL_GetCurrentVideoDriver()); }

// Mesa marks the EGL device of a software rasteriser with EGL_MESA_device_software, whatever it calls its
// renderer; false when the display tells nothing about its device.
bool EglDeviceIsSoftware(EGLDisplay display) {
  auto queryDisplay =
      reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
  auto queryDevice = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!queryDisplay || !queryDevice) return false;
  EGLAttrib device = 0;
  if (!queryDisplay(display, EGL_DEVICE_EXT, &device) || device == 0) return false;
  const char* extensions = queryDevice(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
  if (!extensions) return false;
  const std::string list = std::string(" ") + extensions + " ";
  return list.find(" EGL_MESA_device_software ") != std::string::npos;
}

bool SwitchedOn(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value && std::strcmp(value, "0") != 0;
}

bool MakeEglContext(ContextState& st) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return false;
  st.eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (st.eglDisplay == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(st.eglDisplay, &major, &minor)) return false;
  st.software = EglDeviceIsSoftware(st.eglDisplay);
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
void KeepSoftwareRasteriserScenes() {
  if (std::getenv("MALLOC_TRIM_THRESHOLD_")) return;
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "trim_threshold")) {
    return;
  }
  constexpr int kKeptHeapTop = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
}

// Mesa's llvmpipe rasterises on threads of its own unless LP_NUM_THREADS is 0, and with such a thread it frees
// memory that thread still writes. The rasteriser marks a scene's fence done by raising its count under the
// fence's lock, then wakes the fence's waiters and leaves the lock; the drawing thread reads the count without the
// lock. When the rasteriser is preempted between the two (a loaded core), the drawing thread takes the fence for
// done and drops its last reference (the scene reused, a newer scene queued, a finish or a sync wait over): the
// fence is freed while the rasteriser is still in pthread_cond_broadcast on it, which corrupts the heap or, on a
// fill byte, hangs both threads. Those references drop inside ordinary uploads, draws and presents, so no order of
// the devices' own calls keeps them alive. Rasterising on the drawing thread leaves no second thread to race; the
// cost is llvmpipe's parallel rasterising, which only a device drawing on a software rasteriser had (hardware
// drivers do not read the variable). Set before main, while the process has no other thread to read the
// environment; a value the user gave is kept.
__attribute__((constructor(101))) void RasteriseOnTheDrawingThread() { setenv("LP_NUM_THREADS", "0", 0); }

// The probe process's switch: the program is started again as "PROGRAM --zarv-gl-renderer-probe DRIVER".
constexpr char kProbeSwitch[] = "--zarv-gl-renderer-probe";
// A driver's first start (a GPU's shader cache, llvmpipe's code generator on a busy machine) takes about a second
// at most; a probe that has not answered in ten is taken as failed rather than holding the game's start longer.
constexpr int kProbeTimeoutMs = 10000;

const char* VideoDriverName() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver ? driver : "";
}

// The probe process's work, before anything of the program's own runs: make the context this process would make
// on the driver, and write "software NAME" or "hardware NAME" to standard output. The exit status says what failed.
int RunProbe(const char* driver) {
  ContextState st;
  bool made = false;
  if (HeadlessDriverName(driver)) {
    made = MakeEglContext(st);
  } else {
    if (SDL_VideoInit(driver) != 0) return 2;
    made = MakeSdlContext(st);
  }
  if (!made) return 3;
  const GLubyte* name = glGetString(GL_RENDERER);
  const std::string renderer = name ? reinterpret_cast<const char*>(name) : "OpenGL";
  const bool software = st.software || IsSoftwareRendererName(renderer);
  const std::string line = (software ? "software " : "hardware ") + renderer + "\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) return 4;
    written += static_cast<size_t>(n);
  }
  return 0;
}

// glibc hands the program's arguments to the functions it runs before main; the probe ends there, so that nothing
// else of the program (its static objects, its main) runs in it.
__attribute__((constructor(101))) void ProbeSwitch(int argc, char** argv, char**) {
  if (argc == 3 && argv && std::strcmp(argv[1], kProbeSwitch) == 0) _exit(RunProbe(argv[2]));
}

// The probe's answer line, "software NAME" or "hardware NAME"; false for anything else.
bool ParseProbeAnswer(const std::string& text, RENDERER_PROBE* answer) {
  const size_t end = text.find('\n');
  if (end == std::string::npos || end + 1 != text.size()) return false;
  const size_t space = text.find(' ');
  if (space == std::string::npos || space + 1 >= end) return false;
  const std::string kind = text.substr(0, space);
  if (kind != "software" && kind != "hardware") return false;
  answer->software = kind == "software";
  answer->renderer = text.substr(space + 1, end - space - 1);
  return true;
}

// The first learning of the renderer: by the probe unless ZARV_ALLOW_SOFTWARE_GL makes the answer moot (the
// context is then made here anyway), and by the context here when the probe fails or finds hardware.
bool LearnRenderer(ContextState& st) {
  if (st.learnt) return st.known;
  st.learnt = true;
  if (!user::EnsureVideo()) {
    std::fprintf(stderr, "gl: no video driver, so no OpenGL context\n");
    return false;
  }
  st.headless = HeadlessDriver();
  if (!SwitchedOn("ZARV_ALLOW_SOFTWARE_GL")) {
    RENDERER_PROBE probe;
    if (!ProbeRenderer(nullptr, kProbeTimeoutMs, &probe)) {
      std::fprintf(stderr, "gl: the renderer probe process gave no answer; the context is made here to learn it\n");
    } else if (probe.software) {
      // The GL driver (and llvmpipe's LLVM, some 50 MB that never unload) stays out of this process unless a
      // device that takes the rasteriser asks for the context.
      st.known = true;
      st.software = true;
      st.renderer = probe.renderer;
      std::fprintf(stderr, "gl: %s on SDL video driver \"%s\": %s (found by a probe process)\n",
                   st.headless ? "EGL surfaceless" : "SDL GL context", VideoDriverName(), st.renderer.c_str());
      return true;
    }
  }
  return MakeContext();
}

}  // namespace

bool ProbeRenderer(const char* program, int timeoutMs, RENDERER_PROBE* answer) {
  if (!answer) return false;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The driver's own complaints (a missing device, a shader cache it cannot write) are the probe's business.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The game's threads may block signals or catch them; the probe starts with none blocked and none caught.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string self = program ? program : "/proc/self/exe";
  std::string name = "zarv-gl-probe", probeSwitch = kProbeSwitch, driver = VideoDriverName();
  char* arguments[] = {name.data(), probeSwitch.data(), driver.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, self.c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (started != 0) {
    close(pipeEnds[0]);
    return false;
  }
  std::string text;
  bool ended = false;  // the probe closed its end
  const DWORD start = win::GetTickCount();
  while (!ended && text.size() < 4096) {
    const int64_t left = int64_t{timeoutMs} - int64_t{win::GetTickCount() - start};
    if (left <= 0) break;
    pollfd p{pipeEnds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(pipeEnds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Someone else may reap children (SIGCHLD ignored): then the answer alone counts.
  const bool exitedWell = waited == child ? WIFEXITED(status) && WEXITSTATUS(status) == 0 : waited < 0 && ended;
  return ended && exitedWell && ParseProbeAnswer(text, answer);
}

bool EnsureContext() {
  ContextState& st = State();
  if (!LearnRenderer(st)) return false;
  if (st.ready) return true;
  // Only a software rasteriser is left unmade here; allowed (the switch may have come on since), it is made now.
  return !SwitchedOn("ZARV_ALLOW_SOFTWARE_GL") || MakeContext();
}

bool MakeContext() {
  ContextState& st = State();
  if (st.contextTried) return st.ready;
  st.contextTried = true;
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
  st.software = st.software || IsSoftwareRendererName(st.renderer);
  st.known = true;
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
bool SoftwareRasteriser() { return State().known && State().software; }

bool HardwareDeviceAllowed() {
  ContextState& st = State();
  if (!st.known) return false;
  if (st.software) {
    if (!SwitchedOn("ZARV_ALLOW_SOFTWARE_GL")) {
      LogOnce("OpenGL renderer is a software rasteriser (" + st.renderer + "): drawing in software");
      return false;
    }
    // Only a device drawing on the rasteriser needs its scenes kept; the software renderer's heap is left as is.
    KeepSoftwareRasteriserScenes();
  }
  return MakeContext();
}

bool IsSoftwareRendererName(const std::string& renderer) {
  std::string lower(renderer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // llvmpipe and softpipe are Mesa's gallium rasterisers (llvmpipe also inside zink's name on lavapipe), swrast and
  // "Software Rasterizer" its older one, SWR the OpenSWR one; Microsoft's Basic Render Driver is WARP itself
  // under Mesa's Direct3D 12 driver.
  static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                          "basic render driver"};
  for (const char* name : kSoftware) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return lower.rfind("swr ", 0) == 0 || lower == "swr";
}
bool HasExtension(const char* name) { return State().extensions.count(name) != 0; }

bool AttachWindow(HWND window) {
  if (!EnsureContext() || !ContextReady()) return false;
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
  WindowFrame& frame = st.windows[window];
  frame.texture = texture;
  frame.width = clientWidth;
  frame.height = clientHeight;
  frame.sourceWidth = width;
  frame.sourceHeight = height;
  ++frame.presentCount;
  if (st.headless || !sdl) {
    glFlush();
    return true;
  }
  FramebufferBindings keep;
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  SDL_GL_MakeCurrent(sdl, st.sdlContext);
  int drawableWidth = clientWidth, drawableHeight = clientHeight;
  SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, st.readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Memory row 0 is the picture's top; the window is bottom-up, so the blit turns it over.
  const bool sameSize = width == drawableWidth && height == drawableHeight;
  glBlitFramebuffer(0, 0, width, height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                    sameSize ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  SDL_GL_SetSwapInterval(interval ? 1 : 0);
  SDL_GL_SwapWindow(sdl);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return true;
}

bool CaptureWindowFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame) {
  ContextState& st = State();
  auto found = st.windows.find(window);
  if (!frame || !st.ready || found == st.windows.end() || found->second.presentCount == 0) return false;
  const WindowFrame& w = found->second;
  // The texture still holds what was presented (the back ends draw into it only when they present), unless it
  // went away or was made again at another size.
  GLint textureWidth = 0, textureHeight = 0;
  if (!glIsTexture(w.texture)) return false;
  FramebufferBindings keep;
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glBindTexture(GL_TEXTURE_2D, w.texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
  if (textureWidth < w.sourceWidth || textureHeight < w.sourceHeight) return false;
  if (st.captureFramebuffer == 0) {
    glGenFramebuffers(1, &st.captureFramebuffer);
    glGenRenderbuffers(1, &st.captureColour);
  }
  if (st.captureWidth < w.width || st.captureHeight < w.height) {
    st.captureWidth = std::max(st.captureWidth, w.width);
    st.captureHeight = std::max(st.captureHeight, w.height);
    glBindRenderbuffer(GL_RENDERBUFFER, st.captureColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, st.captureWidth, st.captureHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, st.captureFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, st.captureColour);
  }
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, st.readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, w.texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, st.captureFramebuffer);
  // As the window shows it: stretched to the client size and turned over (the framebuffer is bottom-up).
  const bool sameSize = w.sourceWidth == w.width && w.sourceHeight == w.height;
  glBlitFramebuffer(0, 0, w.sourceWidth, w.sourceHeight, 0, w.height, w.width, 0, GL_COLOR_BUFFER_BIT,
                    sameSize ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  std::vector<uint8_t> rgba(static_cast<size_t>(w.width) * w.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, st.captureFramebuffer);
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

void ForgetWindow(HWND window) { State().windows.erase(window); }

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
