// The Direct3D 11 state cache, constant, common and depth buffers and the vertex batch on the recording fake:
// what each setter sends and when it draws the pending batch, the object caches, the constants' layout, the
// buffers' sizes and the batch's capacity rule.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/fixed_function_constants.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cmath>
#include <cstring>

namespace {

// Fixture that starts the library in a window on the recording fake, so each test begins with a
// created device and with the trace window at the end of start-up; the helpers read only trace
// lines recorded after the last Mark().
class D3D11Cache : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
    // The start-up's reapply leaves every object marked for the first draw.
    ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
    // Marking after the apply keeps every start-up line out of what the tests count.
    Mark();
  }
  // Forgets the trace so far.
  void Mark() { mark_ = d3d11fake::Record().trace.size(); }
  // The trace lines since the mark.
  std::vector<std::string> Since() const {
    const auto& t = d3d11fake::Record().trace;
    // The copy starts at index mark_, so it relies on the trace not having shrunk since Mark().
    return std::vector<std::string>(t.begin() + static_cast<std::ptrdiff_t>(mark_), t.end());
  }
  int CountSince(const std::string& prefix) const {
    int n = 0;
    // rfind with position 0 is a starts-with test, so the prefix "Draw" also counts "DrawIndexed"
    // lines.
    for (const std::string& line : Since()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // Unlike the trace window, these per-method counts are not reset by Mark(); tests take the
  // difference of two readings, and a method never called counts as 0.
  static int Calls(const std::string& method) {
    const auto& c = d3d11fake::Record().counts;
    auto found = c.find(method);
    return found == c.end() ? 0 : found->second;
  }
  // Three untextured vertices in the batch.
  static void RecordTriangle() {
    // The kind is set before reserving so the three vertices take the untextured layout; the
    // returned memory is left unwritten because only the count matters here.
    D3D11Batch.TextureKind = 0;
    ASSERT_NE(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  }
  // The returned floats are the library buffer's system-memory copy, so the indices the tests use
  // are offsets in floats, not bytes.
  static float* Constants(int which) { return reinterpret_cast<float*>(D3D11Buffers.library[which]->SystemCopy); }

  size_t mark_ = 0;
};

TEST_F(D3D11Cache, ASetterSendsAndFlushesOnceForAValueAndAlwaysUnderForce) {
  // A pending triangle makes the setter draw it before the new value takes effect, while the
  // depth-stencil object itself is only sent at ApplyStateObjects.
  RecordTriangle();
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), 0);
  EXPECT_EQ(CountSince("Draw 3 0"), 1);
  EXPECT_EQ(D3D11DrawState.SettingsChanged, 1);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(CountSince("OMSetDepthStencilState state 0"), 1);

  // Setting the value it already holds is a no-op: nothing is drawn, nothing is sent, and the
  // three vertices stay pending.
  Mark();
  RecordTriangle();
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(CountSince("Draw"), 0);
  EXPECT_EQ(CountSince("OMSetDepthStencilState"), 0);
  EXPECT_EQ(D3D11Batch.Count, 3);

  // Under Force the same value still flushes the pending triangle and marks the object to be sent
  // again.
  D3D11DrawState.Force = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), 0);
  D3D11DrawState.Force = 0;
  EXPECT_EQ(CountSince("Draw 3 0"), 1);
  Mark();
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(CountSince("OMSetDepthStencilState state 0"), 1);
  // The shared object of the description was made once, the first time.
  EXPECT_EQ(CountSince("CreateDepthStencilState"), 0);
}

TEST_F(D3D11Cache, MaxAnisotropyIsClampedAndAnUnsharedValueGetsAPrivateSamplerReleasedOnChange) {
  const struct {
    int value, stored;
  } cases[] = {{0, 1}, {40, 16}, {-3, 1}, {7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A slot of -1 sets the global value and every slot's descriptor together.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(c.value, -1), 0);
    EXPECT_EQ(D3D11DeviceState.MaxAnisotropy, c.stored);
    for (const D3D11_SAMPLER_DESC& d : D3D11DeviceState.SamplerDesc) EXPECT_EQ(d.MaxAnisotropy, UINT(c.stored));
  }
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(16, -1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);

  // Live sampler objects before one slot departs from the shared value.
  const int samplers = D3D11ObjectCounts[D3D11_OBJECT_SAMPLER_STATE];
  Mark();
  // Giving slot 2 alone a value of 4 leaves no single global value, shown as -1, and at apply slot
  // 2 gets its own sampler object, one more than before.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 2), 0);
  EXPECT_EQ(D3D11DeviceState.MaxAnisotropy, -1);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(D3D11DeviceState.SamplerOwned[2], 1);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_SAMPLER_STATE], samplers + 1);
  EXPECT_EQ(CountSince("PSSetSamplers 2 1"), 1);
  EXPECT_EQ(d3d11fake::Record().samplers.back().MaxAnisotropy, 4u);

  // Returning slot 2 to the shared 16 releases its private sampler, so the live count is back to
  // the snapshot.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(16, 2), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(D3D11DeviceState.SamplerOwned[2], 0);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_SAMPLER_STATE], samplers);
}

TEST_F(D3D11Cache, ChangedSamplerSlotsAreSentAsRuns) {
  // All four slots get the same address mode, so the apply below creates one sampler object for
  // all of them.
  for (int slot : {1, 2, 3, 6}) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_WRAP, slot), 0);
  }
  // Slot 16 is refused with -1 and changes nothing.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetSamplerAddressU(D3D11_TEXTURE_ADDRESS_WRAP, 16), -1);
  Mark();
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  // Changed slots 1, 2 and 3 are contiguous and go out as one call starting at 1 with count 3;
  // slot 6 stands alone.
  EXPECT_EQ(Since(), (std::vector<std::string>{"CreateSamplerState 0 1 1 1 -> 0x00000000", "PSSetSamplers 1 3",
                                               "PSSetSamplers 6 1"}));
}

TEST_F(D3D11Cache, ATargetAndADepthTextureOfAnotherSizeSendNothing) {
  const auto texture = [](UINT size, UINT bind) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = size;
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BindFlags = bind;
    ID3D11Texture2D* t = nullptr;
    EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&d, nullptr, &t), S_OK);
    return t;
  };
  ID3D11Texture2D* colour = texture(256, D3D11_BIND_RENDER_TARGET);
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateRenderTargetView(colour, nullptr, &view), S_OK);
  // The screen's depth buffer is 640 x 480.
  ASSERT_NE(D3D11DeviceState.DepthTexture, nullptr);
  Mark();
  // The 256 x 256 target does not match the 640 x 480 depth buffer, so no binding is sent yet.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(colour, view, 0), 0);
  EXPECT_EQ(CountSince("OMSetRenderTargets"), 0);
  ID3D11Texture2D* depth = texture(256, D3D11_BIND_DEPTH_STENCIL);
  ID3D11DepthStencilView* depthView = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateDepthStencilView(depth, nullptr, &depthView), S_OK);
  // Once a 256 x 256 depth view is set, target and depth agree and the binding is sent once.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(depth, depthView), 0);
  EXPECT_EQ(CountSince("OMSetRenderTargets 8 depth"), 1);
  // Both are cleared before release so the cache holds no view of the released objects; slot 8 is
  // then shown to be refused.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 8), -1);
  D3D11Api_ReleaseDepthStencilView(depthView);
  D3D11Api_ReleaseTexture2D(depth);
  D3D11Api_ReleaseRenderTargetView(view);
  D3D11Api_ReleaseTexture2D(colour);
}

TEST_F(D3D11Cache, DisablingTheHighestLightLowersPastDisabledOnesToZero) {
  // Enabling light 3 raises the highest index to 3 even though lights 0 to 2 stay disabled.
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(3, 1), 0);
  EXPECT_EQ(D3D11DeviceState.HighestLight, 3);
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(3, 0), 0);
  EXPECT_EQ(D3D11DeviceState.HighestLight, 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(2, 1), 0);
  // With 2 and 4 enabled, disabling 4 walks down past disabled 3 and stops at 2.
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(4, 1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(4, 0), 0);
  EXPECT_EQ(D3D11DeviceState.HighestLight, 2);
  EXPECT_EQ(Graphics_D3D11_StateCache_EnableLight(6, 1), -1);
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(2, 0), 0);
}

// The order in which ReapplyAll sends the cached state.
TEST_F(D3D11Cache, ReapplyAllSendsInItsFixedOrder) {
  // ReapplyAll resends the whole cached state under Force and then clears Force again.
  ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(D3D11DrawState.Force, 0);
  const std::vector<std::string> expected = {
#include "d3d11_reapply_all_trace.inc"
  };
  EXPECT_EQ(Since(), expected);
}

TEST_F(D3D11Cache, AShaderHandleMustBeValid) {
  // The three values are refused alike, 0 included, since no shader has been created in this test.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderByHandle(-1), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderByHandle(0x12345), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderByHandle(0), -1);
}

TEST_F(D3D11Cache, EverySetterRefusesWithoutADevice) {
  // After LibraryEnd there is no device, and every call below returns -1 rather than touching the
  // fake.
  ASSERT_EQ(LibraryEnd(), 0);
  const float colour[4] = {};
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(2, -1), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetFactorColour(colour), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_EnableLight(0, 1), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), -1);
  EXPECT_EQ(Graphics_D3D11_Batch_Flush(-1, 0), -1);
}

// ---- Constants ----

TEST(D3D11Constants, MatricesAreWrittenTransposed) {
  FMATRIX4 m{};
  for (int r = 0; r < 4; ++r) {
    // Each element encodes its place as 10 * row + column, so a misplaced value shows where it
    // came from.
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(10 * r + c);
  }
  float out[16] = {};
  WriteMatrixTransposed(m, 4, out);
  for (int r = 0; r < 4; ++r) {
    // Transposing puts m[r][c] at out[4 * c + r]; for example m[1][3] = 13 lands at out[13].
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[4 * c + r], 10.0f * r + c) << r << "," << c;
  }
  float three[16] = {};
  // With 3, only 12 floats are written: out[4 * c + r] for c up to 2, so three[11] is m[3][2] = 32
  // and three[12] keeps its zero.
  WriteMatrixTransposed(m, 3, three);
  EXPECT_EQ(three[12], 0.0f);  // the fourth row of the transposed form is left out
  EXPECT_EQ(three[11], 32.0f);
}

TEST(D3D11Constants, LightConstantsFollowTheirFormulas) {
  const float position[3] = {1, 2, 3}, direction[3] = {0, 0, 1};
  struct CASE {
    const char* name;
    int type;
    float theta, phi;
    float expected19;
  };
  // Only spots with distinct cones get 1 / (cos(theta / 2) - cos(phi / 2)) in slot 19, for example
  // 1 / (0.8776 - 0.5403), about 2.965; point, directional and equal cones, which would divide by
  // zero, get 100000.
  const CASE cases[] = {
      {"point", 1, 0.0f, 0.0f, 100000.0f},
      {"spot", 2, 1.0f, 2.0f, 1.0f / (std::cos(0.5f) - std::cos(1.0f))},
      {"spot with equal cones", 2, 1.5f, 1.5f, 100000.0f},
      {"directional", 3, 0.0f, 0.0f, 100000.0f},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LIGHT_PARAM light{};
    light.type = c.type;
    for (int i = 0; i < 4; ++i) {
      light.diffuse[i] = 0.1f * (i + 1);
      light.specular[i] = 0.2f * (i + 1);
      light.ambient[i] = 0.3f;
    }
    light.range = 5.0f;
    light.falloff = 0.75f;
    light.attenuation0 = 1.0f;
    light.attenuation1 = 0.5f;
    light.attenuation2 = 0.25f;
    light.theta = c.theta;
    light.phi = c.phi;
    float out[D3D11_LIGHT_CONSTANTS];
    D3D11_LightConstants(light, position, direction, out);
    // Slots 4 and 6 hold the position's x and z, slot 7 the range squared (5 * 5 = 25), slot 10
    // the direction's z and slot 11 the falloff.
    EXPECT_EQ(out[0], static_cast<float>(c.type));
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[6], 3.0f);
    EXPECT_EQ(out[7], 25.0f);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_EQ(out[11], 0.75f);
    EXPECT_FLOAT_EQ(out[12], 0.1f);
    EXPECT_FLOAT_EQ(out[15], std::cos(c.phi / 2));
    EXPECT_FLOAT_EQ(out[18], 0.6f);
    EXPECT_FLOAT_EQ(out[19], c.expected19);
    // Slots 24 and 26 carry attenuation0 and attenuation2 unchanged.
    EXPECT_EQ(out[24], 1.0f);
    EXPECT_EQ(out[26], 0.25f);
  }
}

TEST(D3D11Constants, FogWithStartEqualToEndStaysFinite) {
  float fog[4];
  // With start 100 and end 300, fog[0] is end / (end - start) = 300 / 200 = 1.5 and fog[1] is -1 /
  // 200, so fog[0] + z * fog[1] falls from 1 at the start to 0 at the end.
  FogShaderConstants(100.0f, 300.0f, 0.5f, fog);
  EXPECT_FLOAT_EQ(fog[0], 1.5f);
  EXPECT_FLOAT_EQ(fog[1], -1.0f / 200.0f);
  EXPECT_EQ(fog[2], 0.5f);
  EXPECT_EQ(fog[3], 2.7182817f);
  // Equal ends would divide by zero; the gap is widened to a millionth, giving -1 / 1e-6 = -1e6.
  FogShaderConstants(50.0f, 50.0f, 1.0f, fog);
  EXPECT_TRUE(std::isfinite(fog[0]) && std::isfinite(fog[1]));
  EXPECT_FLOAT_EQ(fog[1], -1e6f);
  // A reversed range keeps its sign.
  FogShaderConstants(10.0f, 9.999999f, 1.0f, fog);
  EXPECT_FLOAT_EQ(fog[1], 1e6f);
}

TEST_F(D3D11Cache, SettersWriteTheirConstantsIntoTheLibraryBuffers) {
  FMATRIX4 screen{};
  for (int r = 0; r < 4; ++r) {
    // Values 1 to 16 in row order, so any element read back names its source position.
    for (int c = 0; c < 4; ++c) screen.m[r][c] = static_cast<float>(r * 4 + c + 1);
  }
  ASSERT_EQ(Graphics_D3D11_StateCache_SetScreenMatrix(&screen), 0);
  // The screen matrix is stored transposed: m[1][3] = 8 sits at float 4 * 3 + 1 = 13 of the vertex
  // base buffer.
  EXPECT_EQ(Constants(D3D11_CONSTANTS_VERTEX_BASE)[4 * 3 + 1], screen.m[1][3]);
  EXPECT_EQ(D3D11Buffers.library[D3D11_CONSTANTS_VERTEX_BASE]->Dirty, 1);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaTestMode(7), 0);
  int32_t word;
  // The mode is stored as an integer's bits in a float slot, so it is read back with memcpy rather
  // than as a float value.
  std::memcpy(&word, &Constants(D3D11_CONSTANTS_PIXEL_BASE)[8], 4);
  EXPECT_EQ(word, 7);
  ASSERT_EQ(Graphics_D3D11_StateCache_StoreFogRange(20.0f, 20.0f), 0);
  EXPECT_TRUE(std::isfinite(Constants(D3D11_CONSTANTS_COMMON)[184]));
  // 0xFF8000 splits into red 0xFF as 1.0 and green 0x80 as 128 / 255, and alpha at index 191 is
  // 1.0.
  ASSERT_EQ(Graphics_D3D11_StateCache_StoreFogColour(0xFF8000), 0);
  EXPECT_EQ(Constants(D3D11_CONSTANTS_COMMON)[188], 1.0f);
  EXPECT_EQ(Constants(D3D11_CONSTANTS_COMMON)[189], 128.0f / 255.0f);
  EXPECT_EQ(Constants(D3D11_CONSTANTS_COMMON)[191], 1.0f);
  Mark();
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  // Three buffers were made dirty above (vertex base, pixel base and common), and the apply
  // uploads each once.
  EXPECT_EQ(CountSince("UpdateSubresource"), 3);
}

// ---- Buffers ----

TEST_F(D3D11Cache, AConstantBufferSizeMustBeAMultipleOfSixteen) {
  // 100 bytes is not a multiple of 16, so no buffer is created and an error is logged.
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(100, 0), nullptr);
  EXPECT_TRUE(LogHas("定数バッファのサイズは１６の倍数である必要があります"));
  const int listed = D3D11Buffers.listCount;
  D3D11_CONSTANT_BUFFER* buffer = Graphics_D3D11_ConstantBuffer_Create(96, 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Size, 96u);
  EXPECT_EQ(d3d11fake::Record().buffers.back().ByteWidth, 96u);
  EXPECT_EQ(d3d11fake::Record().buffers.back().BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
  // A created buffer is added to the library's list and removed from it again by Delete.
  EXPECT_EQ(D3D11Buffers.listCount, listed + 1);

  // Deleting a bound buffer empties its shadow slot, so that the next bind there is sent.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSConstantBuffers(5, 1, &buffer->Buffer), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(7, 1, &buffer->Buffer), 0);
  ASSERT_EQ(Graphics_D3D11_ConstantBuffer_Delete(buffer), 0);
  EXPECT_EQ(D3D11DeviceState.PSConstantBuffer[5], nullptr);
  EXPECT_EQ(D3D11DeviceState.VSConstantBuffer[7], nullptr);
  EXPECT_EQ(D3D11Buffers.listCount, listed);
  Mark();
  ID3D11Buffer* none = nullptr;
  // The shadow slot is already empty after the delete, so binding nothing there matches it and
  // sends nothing.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSConstantBuffers(5, 1, &none), 0);
  EXPECT_EQ(CountSince("PSSetConstantBuffers 5 1"), 0);
  // A run of 2 starting at slot 13 goes past the slots the cache accepts and is refused with -1.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSConstantBuffers(13, 2, &none), -1);
}

TEST_F(D3D11Cache, CommonBuffersGrowByTheFormula) {
  // The size is the need plus 16384, rounded up to a multiple of 16: 1 + 16384 = 16385 becomes
  // 16400, and 16400 + 16384 = 32784 is already aligned.
  EXPECT_EQ(D3D11_CommonBufferSize(1), 16400u);
  EXPECT_EQ(D3D11_CommonBufferSize(16400), 32784u);
  // The start-up's presents stretched through the common buffer already: it starts again from nothing.
  ASSERT_EQ(Graphics_D3D11_CommonVB_Release(), 0);
  const struct {
    uint32_t need, size;
    bool creates;
  } steps[] = {{1, 16400, true}, {16400, 16400, false}, {16401, 32800, true}, {100, 32800, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.need);
    const int created = Calls("CreateBuffer");
    ASSERT_EQ(Graphics_D3D11_CommonVB_Reserve(s.need), 0);
    EXPECT_EQ(D3D11Buffers.CommonVertexBufferSize, s.size);
    EXPECT_EQ(Calls("CreateBuffer") - created, s.creates ? 1 : 0);
  }
  EXPECT_EQ(d3d11fake::Record().buffers.back().ByteWidth, 32800u);
  EXPECT_EQ(d3d11fake::Record().buffers.back().Usage, D3D11_USAGE_DYNAMIC);
}

TEST_F(D3D11Cache, IndexedDrawsReserveByTheIndexSize) {
  VERTEX_NOTEX_2D vertices[4] = {};
  const uint32_t indices[10] = {};
  const struct {
    DXGI_FORMAT format;
    uint32_t size;
  } cases[] = {{DXGI_FORMAT_R32_UINT, D3D11_CommonBufferSize(40)}, {DXGI_FORMAT_R16_UINT, D3D11_CommonBufferSize(20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Releasing first makes each case create its buffer from nothing, so the size reflects this
    // case only.
    Graphics_D3D11_CommonIB_Release();
    Mark();
    ASSERT_EQ(Graphics_D3D11_CommonVB_DrawIndexed(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 4, indices, 10,
                                                  c.format, 1),
              0);
    EXPECT_EQ(D3D11Buffers.CommonIndexBufferSize, c.size);
    EXPECT_EQ(CountSince("DrawIndexed 10 0 0"), 1);
    EXPECT_EQ(CountSince("IASetIndexBuffer " + std::to_string(c.format) + " 0"), 1);
  }
  // A format with no index size gives 0.
  EXPECT_EQ(D3D11_IndexSize(static_cast<DXGI_FORMAT>(41)), 0);
}

TEST_F(D3D11Cache, ADrawWhoseBufferCannotGrowIsSkipped) {
  Graphics_D3D11_CommonVB_Release();
  // Only the next CreateBuffer fails, so the draw below cannot create its buffer but a later one
  // can.
  d3d11fake::FailCall("CreateBuffer", Calls("CreateBuffer") + 1, E_OUTOFMEMORY);
  VERTEX_NOTEX_2D vertices[3] = {};
  Mark();
  EXPECT_EQ(Graphics_D3D11_CommonVB_Draw(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 3, 1), -1);
  EXPECT_EQ(CountSince("Draw"), 0);
  EXPECT_EQ(CountSince("Map"), 0);
  EXPECT_EQ(D3D11Buffers.CommonVertexBufferSize, 0u);
  // Three untextured vertices take 60 bytes, and 60 + 16384 = 16444 rounded up to 16 gives the
  // logged 16448.
  EXPECT_TRUE(LogHas("汎用描画用の頂点バッファの作成に失敗しました( サイズ 16448 byte )"));
  // The next draw tries again.
  EXPECT_EQ(Graphics_D3D11_CommonVB_Draw(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 3, 1), 0);
  EXPECT_EQ(CountSince("Draw 3 0"), 1);
}

// ---- The batch ----

TEST_F(D3D11Cache, ABatchHoldsOneVertexLessThanItsCapacity) {
  D3D11Batch.TextureKind = 1;
  // 389 textured quads of six vertices are 2334 vertices of 28 bytes, which still fit without a
  // draw.
  for (int quad = 0; quad < 389; ++quad) {
    ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  }
  EXPECT_EQ(CountSince("Draw"), 0);
  EXPECT_EQ(D3D11Batch.Cursor - D3D11Batch.Mapped, 2334 * 28);
  // 2334 + 6 = 2340 does not fit, so the 2334 pending vertices are drawn first and the six new
  // ones start a fresh batch.
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  EXPECT_EQ(CountSince("Draw 2334 0"), 1);
  EXPECT_EQ(CountSince("IASetVertexBuffers 0 1 28"), 1);
  EXPECT_EQ(D3D11Batch.Count, 6);
  // More vertices than an empty batch holds are refused outright.
  EXPECT_EQ(Graphics_D3D11_Batch_Reserve(2340, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
}

TEST_F(D3D11Cache, ATopologyChangeDrawsTwice) {
  // The batch already uses the triangle-list topology, so only the switch to lines is sent,
  // between the two draws.
  D3D11Batch.TextureKind = 0;
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(2, D3D11_PRIMITIVE_TOPOLOGY_LINELIST), nullptr);
  ASSERT_EQ(Graphics_D3D11_Batch_Flush(-1, 0), 0);
  EXPECT_EQ(CountSince("Draw"), 2);
  const std::vector<std::string> lines = Since();
  std::vector<std::string> draws;
  for (const std::string& l : lines) {
    if (l.rfind("Draw", 0) == 0 || l.rfind("IASetPrimitiveTopology", 0) == 0) draws.push_back(l);
  }
  EXPECT_EQ(draws, (std::vector<std::string>{"Draw 3 0", "IASetPrimitiveTopology 2", "Draw 2 0"}));
}

TEST_F(D3D11Cache, AnEmptyFlushDrawsNothingAndRewindsTheCursor) {
  // The cursor is advanced without any recorded vertices, so the flush has nothing to draw but
  // still rewinds it to the start of the mapping.
  D3D11Batch.Cursor = D3D11Batch.Mapped + 56;
  ASSERT_EQ(Graphics_D3D11_Batch_Flush(-1, 0), 0);
  EXPECT_EQ(CountSince("Draw"), 0);
  EXPECT_EQ(D3D11Batch.Cursor, D3D11Batch.Mapped);
  EXPECT_NE(D3D11Batch.Mapped, nullptr);
}

TEST_F(D3D11Cache, DrawColourPacksInTheDevicesChannelOrder) {
  // The draw settings and device caps are shared globals, so both are saved here and restored at
  // the end.
  const DRAW_SETTINGS saved = DrawSettings;
  const int order = GraphicsDeviceCaps.vertexColorBGRA;
  DrawSettings.bright = 0xFF0000;
  DrawSettings.blendMode = 0;
  DrawSettings.paramAsAlpha = 0;
  GraphicsDeviceCaps.vertexColorBGRA = 1;
  // In BGRA order red lands in bits 16 to 23, giving 0xFFFF0000; in RGBA order it lands in the low
  // byte, giving 0xFF0000FF.
  EXPECT_EQ(Graphics_D3D11_PackDrawColour(), 0xFFFF0000u);
  GraphicsDeviceCaps.vertexColorBGRA = 0;
  EXPECT_EQ(Graphics_D3D11_PackDrawColour(), 0xFF0000FFu);
  DrawSettings.blendMode = 1;
  DrawSettings.blendParam = 0x80;
  // Under blend mode 1 the alpha byte comes from blendParam, here 0x80, instead of 0xFF.
  EXPECT_EQ(Graphics_D3D11_PackDrawColour(), 0x800000FFu);
  GraphicsDeviceCaps.vertexColorBGRA = order;
  DrawSettings = saved;
}

TEST_F(D3D11Cache, AfterAFailedMapADrawMapsAgainOrIsDropped) {
  D3D11Batch.TextureKind = 0;
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  // The flush's map fails, and so does the one the next draw tries.
  const int maps = Calls("Map");
  d3d11fake::FailCall("Map", maps + 1, E_FAIL);
  d3d11fake::FailCall("Map", maps + 2, E_FAIL);
  // The flush still returns 0, but with its map failed it leaves no cursor to write into.
  ASSERT_EQ(Graphics_D3D11_Batch_Flush(-1, 0), 0);
  EXPECT_EQ(D3D11Batch.Cursor, nullptr);
  // The reserve maps again and fails too, so it returns no memory and the three vertices are
  // dropped, leaving the count at 0.
  EXPECT_EQ(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  EXPECT_EQ(D3D11Batch.Count, 0);
  // The next map works: the draw is recorded.
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  EXPECT_EQ(D3D11Batch.Count, 3);
  // Three untextured vertices of 20 bytes each move the cursor 60 bytes past the new mapping.
  EXPECT_EQ(D3D11Batch.Cursor - D3D11Batch.Mapped, 60);
}

}  // namespace
