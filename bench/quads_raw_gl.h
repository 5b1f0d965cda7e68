// What the two quad benchmarks (the Direct3D 11 and the Direct3D 9 layer against raw GL) share: the frame's
// quads and textures, the raw GL frame they are compared with, and the heap calls a frame of a timed loop.
#pragma once

#include "bench_ratio.h"
#include "heap_calls.h"

#include "platform/gl/gl_api.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZARV_BENCH_CALLGRIND 1
#else
#define ZARV_BENCH_CALLGRIND 0
#endif

namespace bench::quads {

constexpr int kWidth = 640, kHeight = 480, kQuads = 1000, kTextures = 4;

// Four vertices (x, y, u, v) per quad in GL's clip space, as a strip; quads of 32 x 32 pixels spread over the
// target.
inline std::vector<float> QuadVertices() {
  std::vector<float> v;
  for (int i = 0; i < kQuads; ++i) {
    const float x0 = -1 + 2.0f * ((i * 37) % (kWidth - 32)) / kWidth, y1 = 1 - 2.0f * ((i * 53) % (kHeight - 32)) / kHeight;
    const float x1 = x0 + 64.0f / kWidth, y0 = y1 - 64.0f / kHeight;
    const float q[] = {x0, y1, 0, 0, x1, y1, 1, 0, x0, y0, 0, 1, x1, y0, 1, 1};
    v.insert(v.end(), q, q + 16);
  }
  return v;
}

// 64 x 64 pixels, half transparent.
inline std::vector<uint32_t> TexturePixels(int seed) {
  std::vector<uint32_t> p(64 * 64);
  for (size_t i = 0; i < p.size(); ++i) p[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u * (seed + 1)) >> 8;
  return p;
}

// Reports the process's heap calls per iteration of the loop it is made before as the counters "heap calls/frame"
// (all of them), "driver calls/frame" (those the GL driver made: Mesa, libLLVM and the GL dispatch) and "our
// calls/frame" (the rest: the layer, the benchmark, libstdc++ and glibc called from them), and all of them per quad
// as "heap calls/draw". Under valgrind's callgrind (started with --collect-atstart=no) it also collects the
// instructions of the timed loop alone, and says on stderr how many frames each stretch held: the instructions a
// frame, repeatable where times are not.
class FrameCounters {
 public:
  explicit FrameCounters(benchmark::State& state)
      : state_(state), total_(heap_calls_total()), driver_(heap_calls_driver()) {
    ToggleCollection();
  }
  ~FrameCounters() {
    ToggleCollection();
    if (state_.iterations() == 0) return;
    const unsigned long long driver = heap_calls_driver(), total = heap_calls_total();
    const double frames = static_cast<double>(state_.iterations());
    const double all = static_cast<double>(total - total_) / frames, ofDriver = static_cast<double>(driver - driver_) / frames;
    state_.counters["heap calls/frame"] = all;
    state_.counters["driver calls/frame"] = ofDriver;
    state_.counters["our calls/frame"] = all - ofDriver;
    state_.counters["heap calls/draw"] = all / kQuads;
#if ZARV_BENCH_CALLGRIND
    if (RUNNING_ON_VALGRIND) std::fprintf(stderr, "callgrind: collected %lld frames\n", static_cast<long long>(state_.iterations()));
#endif
  }

 private:
  static void ToggleCollection() {
#if ZARV_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }

  benchmark::State& state_;
  unsigned long long total_, driver_;
};

inline GLuint Compile(GLenum stage, const char* text) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// The GL state the raw frame changes, read before it and put back after it: the layers keep what they last sent
// to GL and send only changes, so a layer's run after a raw GL run (runs interleaved) must find GL as it left it,
// or it draws with the raw run's deleted vertex array and program, which draws nothing.
class SavedGlState {
 public:
  SavedGlState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    for (int i = 0; i < 4; ++i) glGetIntegerv(kBlendFunctions[i], &blendFunctions_[i]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquations_[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquations_[1]);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    for (int i = 0; i < kSwitchCount; ++i) switches_[i] = glIsEnabled(kSwitches[i]);
  }
  SavedGlState(const SavedGlState&) = delete;
  SavedGlState& operator=(const SavedGlState&) = delete;
  ~SavedGlState() {
    glUseProgram(static_cast<GLuint>(program_));
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glBindSampler(0, static_cast<GLuint>(sampler_));
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    glBlendFuncSeparate(static_cast<GLenum>(blendFunctions_[0]), static_cast<GLenum>(blendFunctions_[1]),
                        static_cast<GLenum>(blendFunctions_[2]), static_cast<GLenum>(blendFunctions_[3]));
    glBlendEquationSeparate(static_cast<GLenum>(blendEquations_[0]), static_cast<GLenum>(blendEquations_[1]));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
    for (int i = 0; i < kSwitchCount; ++i) {
      if (switches_[i]) glEnable(kSwitches[i]);
      else glDisable(kSwitches[i]);
    }
  }

 private:
  static constexpr GLenum kBlendFunctions[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                                                GL_BLEND_DST_ALPHA};
  static constexpr int kSwitchCount = 5;
  static constexpr GLenum kSwitches[kSwitchCount] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST,
                                                     GL_SCISSOR_TEST};
  GLint program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, drawFramebuffer_ = 0, readFramebuffer_ = 0;
  GLint activeTexture_ = GL_TEXTURE0, texture_ = 0, sampler_ = 0;
  GLint blendFunctions_[4] = {}, blendEquations_[2] = {}, viewport_[4] = {};
  GLboolean colourMask_[4] = {};
  GLboolean switches_[kSwitchCount] = {};
};

// The frame as raw GL calls on the current context (the layer's, so its switches are put back to GL's defaults
// first): the quads written to the next slot of a ring of slots in a buffer mapped once for good (as a GL program
// streams vertices without orphaning storage each frame, and as the layers do), then glBindTexture,
// glBlendFuncSeparate and glDrawArrays per quad, and glFinish. The first frame is drawn before the timing.
inline void RunRawGl(benchmark::State& state) {
  const SavedGlState saved;
  const char* vs =
      "#version 330 core\nlayout(location = 0) in vec2 p;\nlayout(location = 1) in vec2 t;\nout vec2 uv;\n"
      "void main() { gl_Position = vec4(p, 0.0, 1.0); uv = t; }\n";
  const char* fs =
      "#version 330 core\nuniform sampler2D tex0;\nin vec2 uv;\nout vec4 colour;\n"
      "void main() { colour = texture(tex0, uv); }\n";
  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(program);
  GLuint target = 0, framebuffer = 0, vertexArray = 0, buffer = 0, textures[kTextures];
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glGenTextures(kTextures, textures);
  for (int t = 0; t < kTextures; ++t) {
    const std::vector<uint32_t> pixels = TexturePixels(t);
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  const std::vector<float> quads = QuadVertices();
  const GLsizeiptr slot = static_cast<GLsizeiptr>(quads.size() * sizeof(float));
  constexpr GLsizeiptr kSlots = 64;
  constexpr GLbitfield kMapping = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferStorage(GL_ARRAY_BUFFER, slot * kSlots, nullptr, kMapping);
  auto* ring = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, slot * kSlots, kMapping));
  if (!ring) {
    state.SkipWithError("no lasting buffer mapping");
    return;
  }
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  for (GLuint i = 2; i < 16; ++i) glDisableVertexAttribArray(i);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "tex0"), 0);
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendEquation(GL_FUNC_ADD);
  glEnable(GL_BLEND);
  glBindSampler(0, 0);
  glActiveTexture(GL_TEXTURE0);
  GLsizeiptr next = 0;
  auto frame = [&] {
    // The frame before was finished (glFinish), so no draw reads the slot being written; a ring still keeps the
    // pattern of a program that does not wait.
    const GLsizeiptr at = next * slot;
    next = (next + 1) % kSlots;
    std::memcpy(ring + at, quads.data(), static_cast<size_t>(slot));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(at));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(at + 8));
    for (int i = 0; i < kQuads; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[i % kTextures]);
      if (i % 2) glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
      glDrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
    }
    glFinish();
  };
  // A first frame outside the timed loop, as the layers' benchmarks draw one: it compiles llvmpipe's shader
  // variants and faults in the scene's memory.
  frame();
  {
    FrameCounters counter(state);
    for (auto _ : state) frame();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(kTextures, textures);
  glDeleteTextures(1, &target);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteProgram(program);
}

// The raw GL frame on the context the layer made, when the layer's device came up.
inline void RunRawGlOnLayerContext(benchmark::State& state, bool layerReady) {
  if (!layerReady) {
    state.SkipWithError("no GL context");
    return;
  }
  RunRawGl(state);
}

// Runs a quads program's two benchmarks (`ours` and BM_RawGlQuads) headless unless SDL_VIDEODRIVER names a driver,
// with the layer taking llvmpipe as hardware (the devices refuse a software rasteriser by default), and prints the
// time ratio against the goal of at most 1.05 times raw GL's time.
inline int RunQuads(int argc, char** argv, const char* label, const char* ours) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("ZARV_ALLOW_SOFTWARE_GL", "1", 0);
  // Both frames make the same draws with the same changes, so the driver's own heap calls (llvmpipe allocates
  // for each draw that follows a texture or blend change) are the same in both: the difference is the layer's.
  return RunWithRatios(argc, argv, {{label, ours, "BM_RawGlQuads", 0.952}}, [ours](const RatioReporter& r) {
    const double layer = r.Counter(ours, "heap calls/draw"), raw = r.Counter("BM_RawGlQuads", "heap calls/draw");
    if (layer >= 0 && raw >= 0) {
      std::printf("heap calls/draw: layer %.3f, raw GL %.3f, the layer's own (layer - raw GL) %.3f  (goal \xE2\x89\xA4 1)\n",
                  layer, raw, layer - raw);
    }
    for (const char* name : {ours, "BM_RawGlQuads"}) {
      if (r.Counter(name, "our calls/frame") < 0) continue;
      std::printf("heap calls/frame (total / driver / ours): %-14s %.1f / %.1f / %.1f\n", name,
                  r.Counter(name, "heap calls/frame"), r.Counter(name, "driver calls/frame"),
                  r.Counter(name, "our calls/frame"));
    }
  });
}

}  // namespace bench::quads
