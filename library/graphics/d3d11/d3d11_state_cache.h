// The Direct3D 11 back end's shadow of the device state: everything sent to the device is kept here and sent
// again only when it differs (or while Force is set), and the fixed-function settings Direct3D 11 lacks (fog,
// lights, material, matrices) become shader constants. Every setter that changes something draws the pending
// vertex batch first, so that recorded vertices are drawn with the state they were recorded under.
#pragma once

#include "library/graphics/camera.h"
#include "library/graphics/graphics_math.h"
#include "platform/include/win_d3d11.h"

#include <cstdint>

struct D3D11_CONSTANT_BUFFER;

inline constexpr int D3D11_SAMPLER_SLOTS = 16;
inline constexpr int D3D11_SAMPLER_CACHE_SIZE = 11664;
inline constexpr int D3D11_RASTERIZER_CACHE_SIZE = 64;
inline constexpr int D3D11_DEPTH_STENCIL_CACHE_SIZE = 36;
inline constexpr int D3D11_BLEND_CACHE_SIZE = 66;
inline constexpr int D3D11_PS_RESOURCE_SLOTS = 128;
inline constexpr int D3D11_CONSTANT_BUFFER_SLOTS = 14;
inline constexpr int D3D11_RENDER_TARGET_SLOTS = 8;
inline constexpr int D3D11_LIGHT_COUNT = 6;

// The draw-setting part, filled before each batched draw.
struct D3D11_DRAW_STATE {
  uint32_t LastDrawFlags;
  int SettingsChanged;
  int AlphaBlendImage;
  int AlphaTestImage;
  int AlphaTestMode;  // 1 never .. 8 always; -1 none requested
  int AlphaTestRef;
  int BlendMode;
  int CustomBlend[7];
  int ShaderChanged;
  int TextureChanged;
  int KeepDestAlpha;
  int IgnoreTextureColour;
  int PixelOption1;
  int PixelOption2;
  int BlendGraphMode;
  int BlendGraphRatio;
  int BlendGraphBorder;
  int BlendGraphRange;
  int BlendTextureWidth, BlendTextureHeight;
  float BlendTextureInvWidth, BlendTextureInvHeight;
  ID3D11Texture2D* Texture;
  ID3D11ShaderResourceView* TextureView;
  ID3D11Texture2D* BlendTexture;
  ID3D11ShaderResourceView* BlendTextureView;
  int Force;  // while 1 every setter sends its value even when equal to the shadow
};

// The material as the front end passes it.
struct D3D11_MATERIAL {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

struct D3D11_DEVICE_STATE {
  // Fixed-function part.
  int FogEnable, FogMode;
  uint32_t FogColour;  // 0xRRGGBB
  float FogStart, FogEnd, FogDensity;
  float Ambient[4];
  int HighestLight;
  int LightEnable[D3D11_LIGHT_COUNT];
  LIGHT_PARAM Light[D3D11_LIGHT_COUNT];
  int Lighting;
  int VertexSwitch3;
  float MaterialDiffuse[4], MaterialAmbient[4], MaterialSpecular[4], MaterialEmissive[4];
  float MaterialPower;
  int MaterialSource[4];
  int VertexSwitch1, VertexSwitch2;
  int DrawMode;       // 0 nearest, 1 bilinear, 2 anisotropic; -1 after a per-slot filter change
  int MaxAnisotropy;  // 1..16; -1 after a per-slot change
  // Samplers.
  int SamplersChanged;
  int SamplerChanged[D3D11_SAMPLER_SLOTS];
  D3D11_SAMPLER_DESC SamplerDesc[D3D11_SAMPLER_SLOTS];
  ID3D11SamplerState* Sampler[D3D11_SAMPLER_SLOTS];
  int SamplerOwned[D3D11_SAMPLER_SLOTS];
  ID3D11SamplerState* SamplerCache[D3D11_SAMPLER_CACHE_SIZE];
  // Pipeline.
  D3D11_VIEWPORT Viewport;
  int RasterizerChanged;
  D3D11_RASTERIZER_DESC RasterizerDesc;
  ID3D11RasterizerState* Rasterizer;
  int RasterizerOwned;
  ID3D11RasterizerState* RasterizerCache[D3D11_RASTERIZER_CACHE_SIZE];
  int DepthStencilChanged;
  D3D11_DEPTH_STENCIL_DESC DepthStencilDesc;
  ID3D11DepthStencilState* DepthStencil;
  int DepthStencilOwned;
  ID3D11DepthStencilState* DepthStencilCache[D3D11_DEPTH_STENCIL_CACHE_SIZE];
  int BlendKind;  // -1 BlendDesc as it is, 0..31 blend-table row, 32 custom
  int BlendParam[7];
  int BlendKeepDestAlpha;
  int BlendChanged;
  D3D11_BLEND_DESC BlendDesc;
  ID3D11BlendState* Blend;
  int BlendOwned;
  ID3D11BlendState* BlendCache[D3D11_BLEND_CACHE_SIZE];  // kind x 2 + keep-dest-alpha
  ID3D11ShaderResourceView* PSResource[D3D11_PS_RESOURCE_SLOTS];
  int AlphaTestOn;
  int AlphaTestFunc;
  int AlphaTestValue;
  int AlphaTestCompare;
  int Topology;
  ID3D11Buffer* VSConstantBuffer[D3D11_CONSTANT_BUFFER_SLOTS];
  ID3D11Buffer* PSConstantBuffer[D3D11_CONSTANT_BUFFER_SLOTS];
  int VertexShaderByCache;
  ID3D11VertexShader* VertexShader;
  ID3D11GeometryShader* GeometryShader;
  int PixelShaderByCache;
  ID3D11PixelShader* PixelShader;
  ID3D11Buffer* IndexBuffer;
  DXGI_FORMAT IndexFormat;
  ID3D11InputLayout* InputLayout;
  ID3D11Buffer* VertexBuffer;
  uint32_t VertexStride;
  ID3D11Texture2D* RenderTarget[D3D11_RENDER_TARGET_SLOTS];
  D3D11_TEXTURE2D_DESC RenderTargetDesc[D3D11_RENDER_TARGET_SLOTS];
  ID3D11RenderTargetView* RenderTargetView[D3D11_RENDER_TARGET_SLOTS];
  ID3D11Texture2D* DepthTexture;
  D3D11_TEXTURE2D_DESC DepthTextureDesc;
  ID3D11DepthStencilView* DepthView;
  int TextureTransformOn;
  FMATRIX4 TextureTransform;
};

extern D3D11_DRAW_STATE D3D11DrawState;
extern D3D11_DEVICE_STATE D3D11DeviceState;

// Where the constants live in their buffers (in floats).
inline constexpr int D3D11_LIGHT_CONSTANTS = 28;
inline constexpr int D3D11_COMMON_MATERIAL_DIFFUSE = 168;
inline constexpr int D3D11_COMMON_MATERIAL_SPECULAR = 172;
inline constexpr int D3D11_COMMON_AMBIENT_EMISSIVE = 176;
inline constexpr int D3D11_COMMON_MATERIAL_POWER = 180;
inline constexpr int D3D11_COMMON_MATERIAL_SOURCE = 181;
inline constexpr int D3D11_COMMON_FOG = 184;
inline constexpr int D3D11_COMMON_FOG_COLOUR = 188;
inline constexpr int D3D11_VERTEX_SCREEN = 0;
inline constexpr int D3D11_VERTEX_PROJECTION = 16;
inline constexpr int D3D11_VERTEX_VIEW = 32;
inline constexpr int D3D11_VERTEX_WORLD = 44;
inline constexpr int D3D11_VERTEX_MODEL_VALUE = 56;
inline constexpr int D3D11_VERTEX_SWITCH1 = 60;
inline constexpr int D3D11_TEXTURE_TRANSFORM = 48;
inline constexpr int D3D11_PIXEL_FACTOR = 0;
inline constexpr int D3D11_PIXEL_MUL_ALPHA = 4;
inline constexpr int D3D11_PIXEL_ALPHA_REF = 5;
inline constexpr int D3D11_PIXEL_ALPHA_FUNC_WORD = 8;
inline constexpr int D3D11_PIXEL_OPTION2_WORD = 9;
// Words 10 and 11, which no 2-D shader reads: the model material's sphere-map and second-layer words (as floats),
// written by the model renderer for the model pixel shaders.
inline constexpr int D3D11_PIXEL_MATERIAL_MAP_WORDS = 10;
inline constexpr int D3D11_PIXEL_IGNORE_TEXTURE = 12;
inline constexpr int D3D11_PIXEL_OPTION1 = 15;

// ---- Pure helpers (exposed for tests) ----
// The 28 constants of a light whose position and direction are already in view space.
void D3D11_LightConstants(const LIGHT_PARAM& light, const float viewPosition[3], const float viewDirection[3],
                          float out[D3D11_LIGHT_CONSTANTS]);
// Cache indices; -1 when the description is not shared.
int D3D11_SamplerCacheIndex(const D3D11_SAMPLER_DESC& desc);
int D3D11_RasterizerCacheIndex(const D3D11_RASTERIZER_DESC& desc);
int D3D11_DepthStencilCacheIndex(const D3D11_DEPTH_STENCIL_DESC& desc);

// ---- Setters: 0, or -1 without a device ----
int Graphics_D3D11_StateCache_SetBlendMode(int kind, const int params[7], int keepDestAlpha);
int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode);
int Graphics_D3D11_StateCache_SetCullMode(int frontEndMode);
int Graphics_D3D11_StateCache_SetDepthBias(int bias);
int Graphics_D3D11_StateCache_SetDepthEnable(int enable);
int Graphics_D3D11_StateCache_SetDepthWrite(int enable);
int Graphics_D3D11_StateCache_SetDepthFunc(D3D11_COMPARISON_FUNC func);
int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int slot);
int Graphics_D3D11_StateCache_SetSamplerAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
int Graphics_D3D11_StateCache_SetSamplerAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
int Graphics_D3D11_StateCache_SetSamplerAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
int Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                D3D11_TEXTURE_ADDRESS_MODE w, int slot);
int Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int slot);
int Graphics_D3D11_StateCache_SetDrawMode(int mode);
// The sampler filter of a draw mode (0 point, 1 linear, 2 anisotropic), or -1 for another mode.
int Graphics_D3D11_DrawModeFilter(int mode);
int Graphics_D3D11_StateCache_SetAlphaTestMode(int func);
int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref);
int Graphics_D3D11_StateCache_SetFactorColour(const float colour[4]);
int Graphics_D3D11_StateCache_SetMulAlphaColour(int on);
int Graphics_D3D11_StateCache_StoreFogEnable(int on);
// The front end's fog switch into the cache when it differs from the one the cache holds; 0.
int Graphics_D3D11_StateCache_ApplyFogEnable();
int Graphics_D3D11_StateCache_StoreFogMode(int mode);
int Graphics_D3D11_StateCache_StoreFogColour(uint32_t colour);
int Graphics_D3D11_StateCache_StoreFogRange(float start, float end);
int Graphics_D3D11_StateCache_StoreFogDensity(float density);
int Graphics_D3D11_StateCache_SetLighting(int on);
int Graphics_D3D11_StateCache_EnableLight(int index, int on);
int Graphics_D3D11_StateCache_StoreLight(int index, const LIGHT_PARAM* light);
int Graphics_D3D11_StateCache_UpdateLightColours();
int Graphics_D3D11_StateCache_SetMaterial(const D3D11_MATERIAL* material);
int Graphics_D3D11_StateCache_SetViewMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_SetWorldMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_SetProjectionMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_SetScreenMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_StoreTextureTransform(int on, const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_UploadTextureTransform();
int Graphics_D3D11_StateCache_SetVertexSwitch1(int on);
int Graphics_D3D11_StateCache_SetVertexSwitch2(int on);
int Graphics_D3D11_StateCache_SetVertexSwitch3(int on);
int Graphics_D3D11_StateCache_SetModelValue(float value);
int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT* viewport);
int Graphics_D3D11_StateCache_SetViewportEasy(float left, float top, float right, float bottom);
int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot);
int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view);
int Graphics_D3D11_StateCache_ApplyRenderTargets();
int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byCache);
int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byCache);
int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader);
int Graphics_D3D11_StateCache_ClearGeometryShader();
int Graphics_D3D11_StateCache_ClearVertexShader(int keepOwn);
// The shader of a Shader handle of kind 0 (vertex), 1 (pixel) or 2 (geometry), chosen by the program; -1 for
// an invalid handle or one of another kind.
int Graphics_D3D11_StateCache_SetVertexShaderByHandle(int handle);
int Graphics_D3D11_StateCache_SetPixelShaderByHandle(int handle);
int Graphics_D3D11_StateCache_SetGeometryShaderByHandle(int handle);
int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout);
int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format);
int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, uint32_t stride);
int Graphics_D3D11_StateCache_SetPrimitiveTopology(int topology);
int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views);
int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetPSConstantBufferRecords(int first, int count, D3D11_CONSTANT_BUFFER* const* records);

// Sends the changed sampler, rasterizer, depth-stencil and blend objects and uploads the dirty constant
// buffers; 0, or -1 when a state object could not be made.
int Graphics_D3D11_StateCache_ApplyStateObjects();
int Graphics_D3D11_StateCache_CreateSamplerStates();
int Graphics_D3D11_StateCache_SetBaseState();
int Graphics_D3D11_StateCache_ReleaseBlendStates();
int Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
int Graphics_D3D11_StateCache_ReleaseRasterizerStates();
int Graphics_D3D11_StateCache_ReleaseSamplerStates();
int Graphics_D3D11_StateCache_ReleaseStateObjects();

// The flag that the draw settings must be applied again.
int Graphics_D3D11_StateCache_SetSettingsChanged();
// The initial values of the device set-up.
int Graphics_D3D11_StateCache_SetupDefaults();
// Every cached state sent again, in a fixed order, under Force (device creation, restore, full-screen change).
int Graphics_D3D11_StateCache_ReapplyAll();
// The device restore: the draw state cleared, every stored setting sent again with its derived values, then
// ReapplyAll.
int Graphics_D3D11_StateCache_ReapplyFull();
// Forgetting bound objects without Release, when the device went with them: all of them, or those a handle's
// objects may be (views, layout, shaders, buffers, targets and the depth buffer).
int Graphics_D3D11_StateCache_ForgetAll();
int Graphics_D3D11_StateCache_ForgetHandleObjects();
