// Direct3D 11 as far as the Direct3D 11 back end uses it, drawn on OpenGL 3.3 core (platform/gl). Enumerators
// keep the numbers Windows gives them. What differs from Windows:
// - Shader code is GLSL 3.30 text whose first line is "//zarv vs SEMANTIC..." (the vertex inputs the shader
//   reads, each a semantic name with its index, e.g. "POSITION0 COLOR0 TEXCOORD0") or "//zarv ps". The device
//   puts its prelude in front (see platform/gl/gl_program.h for the names it gives); code without the header
//   line is refused with E_INVALIDARG, and GLSL that does not compile fails the Create*Shader call with E_FAIL.
// - Feature level 11_0, no multisampling (CheckMultisampleQualityLevels answers 0 levels above one sample).
// - Every call is made on the thread that created the device (the main thread).
#pragma once

#include "platform/include/win_dxgi.h"

#include <cstdint>

// Values rise with the level, from 0x9100 for 9_1 to 0xB100 for 11_1, so a plain numeric
// comparison orders two levels; a levels list for D3D11CreateDevice is made of these.
enum D3D_FEATURE_LEVEL : int32_t {
  D3D_FEATURE_LEVEL_9_1 = 0x9100,
  D3D_FEATURE_LEVEL_9_2 = 0x9200,
  D3D_FEATURE_LEVEL_9_3 = 0x9300,
  D3D_FEATURE_LEVEL_10_0 = 0xA000,
  D3D_FEATURE_LEVEL_10_1 = 0xA100,
  D3D_FEATURE_LEVEL_11_0 = 0xB000,
  D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

// The gap between HARDWARE at 1 and WARP at 5 comes from keeping the Windows numbers; no driver
// types between them are declared.
enum D3D_DRIVER_TYPE : int32_t {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_WARP = 5,
};

// Only point, line and triangle lists and strips are declared; their values run 1 to 5 without
// gaps, with 0 meaning no topology chosen.
enum D3D11_PRIMITIVE_TOPOLOGY : int32_t {
  D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
  D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
  D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
  D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};

// Passed as D3D11CreateDevice's sdkVersion argument.
inline constexpr UINT D3D11_SDK_VERSION = 7;
// These are bits for D3D11CreateDevice's flags and combine with OR, so single-threaded with BGRA
// support is 0x1 | 0x20 = 0x21.
inline constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
inline constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;

// The usage decides how Map may be used: the Map comment below allows WRITE_DISCARD on dynamic
// buffers and READ or WRITE on staging buffers and textures.
enum D3D11_USAGE : int32_t {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

// Bind flags are bits ORed into a description's BindFlags; a texture that is drawn into and then
// sampled carries 0x8 | 0x20 = 0x28.
inline constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
inline constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
inline constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
// CPU access bits sit above the bind bits and go in CPUAccessFlags; a staging resource both read
// and written holds 0x10000 | 0x20000 = 0x30000.
inline constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
// A cube's six faces are array slices of one 2D texture, which is why a render target view of one
// face uses the array form with ArraySize 1.
inline constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;

// CheckFormatSupport reports a set of these bits in *support; each is tested with &, e.g. (support
// & 0x4000) != 0 before using the format as a render target.
inline constexpr UINT D3D11_FORMAT_SUPPORT_BUFFER = 0x1;
inline constexpr UINT D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2;
inline constexpr UINT D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER = 0x4;
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20;
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40;
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80;
inline constexpr UINT D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200;
inline constexpr UINT D3D11_FORMAT_SUPPORT_MIP = 0x1000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_CPU_LOCKABLE = 0x20000;

// These are kinds of mapping, not bits to combine: READ_WRITE is 3, which equals READ | WRITE, but
// WRITE_DISCARD 4 and WRITE_NO_OVERWRITE 5 are separate kinds.
enum D3D11_MAP : int32_t {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Bits for ClearDepthStencilView's flags; clearing depth and stencil in one call passes 0x1 | 0x2
// = 0x3.
inline constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
inline constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

// ViewDimension alone decides how the shared Texture2D field of the view description is read; the
// values 4, 8 and 9 are not consecutive because they keep the Windows numbers.
enum D3D11_SRV_DIMENSION : int32_t {
  D3D11_SRV_DIMENSION_UNKNOWN = 0,
  D3D11_SRV_DIMENSION_TEXTURE2D = 4,
  D3D11_SRV_DIMENSION_TEXTURE3D = 8,
  D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
};
// TEXTURE2D reads the union's Texture2D member and TEXTURE2DARRAY reads Texture2DArray, which is
// the form for drawing into one cube face.
enum D3D11_RTV_DIMENSION : int32_t {
  D3D11_RTV_DIMENSION_UNKNOWN = 0,
  D3D11_RTV_DIMENSION_TEXTURE2D = 4,
  D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
};
// The same dimension has a different number here than for render target views (TEXTURE2D is 3, not
// 4), so values of one enum cannot be cast into the other.
enum D3D11_DSV_DIMENSION : int32_t {
  D3D11_DSV_DIMENSION_UNKNOWN = 0,
  D3D11_DSV_DIMENSION_TEXTURE2D = 3,
  D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
};

// No values 12 and 13 are declared; the BLEND_FACTOR pair takes its colour from the blendFactor
// passed to OMSetBlendState, not from either pixel.
enum D3D11_BLEND : int32_t {
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
};
// Applied once to colour (BlendOp) and once to alpha (BlendOpAlpha), each with its own pair of
// factors.
enum D3D11_BLEND_OP : int32_t {
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};
// One bit for each of red, green, blue and alpha (1, 2, 4, 8), so 15 writes all four and 0 writes
// nothing.
inline constexpr uint8_t D3D11_COLOR_WRITE_ENABLE_ALL = 15;

// Only four filters are declared; ANISOTROPIC is the one that reads the sampler's MaxAnisotropy.
enum D3D11_FILTER : int32_t {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  D3D11_FILTER_ANISOTROPIC = 0x55,
};
// Chosen separately per axis through AddressU, AddressV and AddressW; BORDER is the mode that
// reads the sampler's BorderColor.
enum D3D11_TEXTURE_ADDRESS_MODE : int32_t {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};
// Shared by DepthFunc, StencilFunc and the sampler's ComparisonFunc; because NEVER is 1, a
// zero-filled description holds no valid comparison.
enum D3D11_COMPARISON_FUNC : int32_t {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};
// ZERO keeps the depth test but leaves the depth buffer unchanged; ALL writes the depth of every
// pixel that passes.
enum D3D11_DEPTH_WRITE_MASK : int32_t { D3D11_DEPTH_WRITE_MASK_ZERO = 0, D3D11_DEPTH_WRITE_MASK_ALL = 1 };
// The _SAT operations stop at the ends of the stencil range, while INCR and DECR wrap around, so
// INCR on 255 gives 0 and INCR_SAT keeps 255.
enum D3D11_STENCIL_OP : int32_t {
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};
// FillMode starts at 2 and CullMode at 1, so a zero-filled D3D11_RASTERIZER_DESC holds neither a
// valid fill nor a valid cull mode; each field has to be set.
enum D3D11_FILL_MODE : int32_t { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
enum D3D11_CULL_MODE : int32_t { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };
// Per-instance elements advance once every InstanceDataStepRate instances instead of once per
// vertex.
enum D3D11_INPUT_CLASSIFICATION : int32_t {
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};
// As AlignedByteOffset it puts the element right after the previous one of the same slot: after a
// 12-byte position at offset 0, the next element lands at 12.
inline constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

// Given to CreateBuffer and given back by ID3D11Buffer::GetDesc; ByteWidth is the size in bytes.
struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};

// A subresource of a 2D texture is numbered mip + slice * MipLevels, so with 3 mips, mip 1 of cube
// face 2 is subresource 1 + 2 * 3 = 7.
struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// A 3D texture has no array slices, so its subresource number is just the mip level.
struct D3D11_TEXTURE3D_DESC {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  DXGI_FORMAT Format;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// SysMemPitch is the byte distance between rows (256 for a 64-texel row of 4-byte pixels);
// SysMemSlicePitch is the distance between depth slices and matters only for 3D textures.
struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

// Rows are stepped by RowPitch, as pData + y * RowPitch, rather than by width times pixel size,
// which stays right whatever padding the mapping has.
struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};

// right, bottom and back are exclusive: left 0 and right 16 cover 16 texels, and a 2D box uses
// front 0 and back 1.
struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

using D3D11_RECT = RECT;

// Position and size are in pixels from the render target's top-left; MinDepth and MaxDepth set the
// depth range the draw writes into.
struct D3D11_VIEWPORT {
  float TopLeftX;
  float TopLeftY;
  float Width;
  float Height;
  float MinDepth;
  float MaxDepth;
};

// MostDetailedMip is the first mip seen through the view and MipLevels how many follow it.
struct D3D11_TEX2D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  // Texture2D, Texture3D and TextureCube share this layout.
  D3D11_TEX2D_SRV Texture2D;
};

struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
// Both union members begin with MipSlice, so MipSlice reads the same whichever member
// ViewDimension selects.
struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  union {
    D3D11_TEX2D_RTV Texture2D;
    D3D11_TEX2D_ARRAY_RTV Texture2DArray;  // one face of a cube map: FirstArraySlice, ArraySize 1
  };
};

// Reuses the render target's one-field mip struct, so Texture2D.MipSlice picks the mip drawn into.
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_DSV_DIMENSION ViewDimension;
  UINT Flags;
  D3D11_TEX2D_RTV Texture2D;
};

// SemanticName with SemanticIndex must match a name in the vertex shader's header line:
// "TEXCOORD0" is SemanticName "TEXCOORD" with SemanticIndex 0.
struct D3D11_INPUT_ELEMENT_DESC {
  const char* SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};

// With BlendEnable FALSE the pixel is written unchanged and the blend fields below are not used;
// RenderTargetWriteMask still applies.
struct D3D11_RENDER_TARGET_BLEND_DESC {
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  uint8_t RenderTargetWriteMask;
};
// With IndependentBlendEnable FALSE, RenderTarget[0] applies to every bound target and the other
// seven entries are not used.
struct D3D11_BLEND_DESC {
  BOOL AlphaToCoverageEnable;
  BOOL IndependentBlendEnable;
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};
// StencilReadMask is ANDed with both the reference and the stored value before StencilFunc
// compares them; StencilWriteMask limits which bits an operation may change.
struct D3D11_DEPTH_STENCIL_DESC {
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  uint8_t StencilReadMask;
  uint8_t StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// FrontCounterClockwise FALSE makes clockwise triangles the front, so CULL_BACK drops
// counter-clockwise ones; ScissorEnable makes draws use the rectangles from RSSetScissorRects.
struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  BOOL FrontCounterClockwise;
  INT DepthBias;
  float DepthBiasClamp;
  float SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  BOOL ScissorEnable;
  BOOL MultisampleEnable;
  BOOL AntialiasedLineEnable;
};

// MinLOD and MaxLOD clamp the mip range that sampling may reach, after MipLODBias shifts the
// chosen level.
struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  float MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  float BorderColor[4];
  float MinLOD;
  float MaxLOD;
};

// Interface ids for QueryInterface; IsEqualGUID compares them field by field, all sixteen bytes.
inline constexpr GUID IID_ID3D11Texture2D{0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};
inline constexpr GUID IID_ID3D11Device{0xDB6F6DDB, 0xAC77, 0x4E88, {0x82, 0x53, 0x81, 0x9D, 0xF9, 0xBB, 0xF1, 0x40}};

// Every object the device makes derives from this; the protected destructors mean a delete through
// an interface pointer does not compile, so objects go only through Release.
struct ID3D11DeviceChild : IUnknown {
 protected:
  ~ID3D11DeviceChild() = default;
};

// Map, Unmap, CopyResource, CopySubresourceRegion and UpdateSubresource take this common base, so
// one call serves buffers and textures alike.
struct ID3D11Resource : ID3D11DeviceChild {
 protected:
  ~ID3D11Resource() = default;
};

struct ID3D11Buffer : ID3D11Resource {
  virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;

 protected:
  ~ID3D11Buffer() = default;
};

struct ID3D11Texture2D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};

struct ID3D11Texture3D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;

 protected:
  ~ID3D11Texture3D() = default;
};

struct ID3D11View : ID3D11DeviceChild {
  // The resource seen through the view, with a reference of the caller's.
  virtual void GetResource(ID3D11Resource** resource) = 0;

 protected:
  ~ID3D11View() = default;
};

struct ID3D11ShaderResourceView : ID3D11View {
  virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;

 protected:
  ~ID3D11ShaderResourceView() = default;
};

struct ID3D11RenderTargetView : ID3D11View {
  virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;

 protected:
  ~ID3D11RenderTargetView() = default;
};

struct ID3D11DepthStencilView : ID3D11View {
  virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;

 protected:
  ~ID3D11DepthStencilView() = default;
};

// No state object declares a setter: a different setting needs a new state made from a changed
// description.
struct ID3D11BlendState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;

 protected:
  ~ID3D11BlendState() = default;
};
struct ID3D11DepthStencilState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;

 protected:
  ~ID3D11DepthStencilState() = default;
};
struct ID3D11RasterizerState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;

 protected:
  ~ID3D11RasterizerState() = default;
};
struct ID3D11SamplerState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;

 protected:
  ~ID3D11SamplerState() = default;
};

// Created by CreateInputLayout against a vertex shader's code, and bound with IASetInputLayout.
struct ID3D11InputLayout : ID3D11DeviceChild {
 protected:
  ~ID3D11InputLayout() = default;
};
struct ID3D11VertexShader : ID3D11DeviceChild {
 protected:
  ~ID3D11VertexShader() = default;
};
struct ID3D11PixelShader : ID3D11DeviceChild {
 protected:
  ~ID3D11PixelShader() = default;
};
// The stages the back end only ever clears (set to null): no object of theirs is made here.
struct ID3D11GeometryShader : ID3D11DeviceChild {
 protected:
  ~ID3D11GeometryShader() = default;
};
struct ID3D11HullShader : ID3D11DeviceChild {
 protected:
  ~ID3D11HullShader() = default;
};
struct ID3D11DomainShader : ID3D11DeviceChild {
 protected:
  ~ID3D11DomainShader() = default;
};
struct ID3D11ComputeShader : ID3D11DeviceChild {
 protected:
  ~ID3D11ComputeShader() = default;
};
// Only declared, never defined, so the shader-setting calls and Create*Shader can only be given
// null instances and linkage.
struct ID3D11ClassInstance;
struct ID3D11ClassLinkage;

// What the Set calls bind stays bound until it is set again or ClearState runs, and each Draw uses
// whatever is bound at that moment.
struct ID3D11DeviceContext : ID3D11DeviceChild {
  virtual void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
  virtual void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
  virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) = 0;
  virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
  virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances,
                           UINT instanceCount) = 0;
  // baseVertex is added to every index read: index 2 with a baseVertex of 100 fetches vertex 102.
  virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
  virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
  // Buffers: WRITE_DISCARD (dynamic) and READ/WRITE (staging). Textures: staging ones, READ/WRITE/READ_WRITE.
  virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  // Pairs with each successful Map of the same resource and subresource.
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
  virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
  virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
  // strides and offsets hold count entries, one per slot from startSlot onward: startSlot 0, count
  // 1 and stride 24 bind one buffer of 24-byte vertices.
  virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                  const UINT* offsets) = 0;
  // offset is in bytes from the start of the buffer; format gives the size of each index.
  virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
  virtual void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances,
                           UINT instanceCount) = 0;
  virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
  // depthView may be null to draw without depth or stencil.
  virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                  ID3D11DepthStencilView* depthView) = 0;
  // blendFactor feeds the BLEND_FACTOR factors; sampleMask selects the samples written.
  virtual void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) = 0;
  // stencilRef is the value compared by StencilFunc and written by STENCIL_OP_REPLACE.
  virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
  virtual void RSSetState(ID3D11RasterizerState* state) = 0;
  virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
  // Used by draws whose rasterizer state has ScissorEnable; the first rectangle goes with the first viewport.
  virtual void RSSetScissorRects(UINT count, const D3D11_RECT* rects) = 0;
  virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
  // A box of one subresource (the whole of it without a box) to (x, y, z) of another.
  virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                     ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) = 0;
  // rowPitch and depthPitch describe the layout of data; a null box updates the whole subresource.
  virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                 const void* data, UINT rowPitch, UINT depthPitch) = 0;
  virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) = 0;
  // flags takes D3D11_CLEAR_DEPTH and D3D11_CLEAR_STENCIL, e.g. 0x3 to clear both.
  virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) = 0;
  // Without multisampling this is a copy of one single-sampled subresource.
  virtual void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                  UINT sourceSubresource, DXGI_FORMAT format) = 0;
  virtual void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) = 0;
  virtual void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances,
                           UINT instanceCount) = 0;
  virtual void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances,
                           UINT instanceCount) = 0;
  virtual void ClearState() = 0;
  virtual void Flush() = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};

// Created by D3D11CreateDevice together with its immediate context; every object it creates
// answers to this one device.
struct ID3D11Device : IUnknown {
  virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                               ID3D11Buffer** buffer) = 0;
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                  ID3D11Texture2D** texture) = 0;
  virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                  ID3D11Texture3D** texture) = 0;
  virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                           ID3D11ShaderResourceView** view) = 0;
  virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                         ID3D11RenderTargetView** view) = 0;
  virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                         ID3D11DepthStencilView** view) = 0;
  // shaderCode: the vertex shader's code; its header names the inputs the elements must provide.
  virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* shaderCode,
                                    SIZE_T codeSize, ID3D11InputLayout** layout) = 0;
  virtual HRESULT CreateVertexShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                     ID3D11VertexShader** shader) = 0;
  // Geometry shaders do not exist here: E_NOTIMPL.
  virtual HRESULT CreateGeometryShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                       ID3D11GeometryShader** shader) = 0;
  virtual HRESULT CreatePixelShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                    ID3D11PixelShader** shader) = 0;
  virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
  virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
  virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
  virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) = 0;
  // Deferred contexts do not exist here: DXGI_ERROR_UNSUPPORTED.
  virtual HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) = 0;
  virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) = 0;
  // Gives the number of quality levels for sampleCount in *levels; 0 means that sample count
  // cannot be used.
  virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) = 0;
  virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
  // The context comes with a reference of the caller's, to be Released like any other object.
  virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;

 protected:
  ~ID3D11Device() = default;
};

// The entry point of "d3d11.dll", looked up by name.
using PFN_D3D11_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                            UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                            ID3D11DeviceContext** context);

namespace win {
// levels lists levelCount acceptable feature levels; the level obtained comes back in *level, next
// to the device and its immediate context.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
}  // namespace win

// Test hook: makes "d3d11.dll" and "dxgi.dll" load with this platform's OpenGL shim (true), or gives them back
// to their default (false): the shim too, unless PlatformSetDirect3D11ByDefault(false) took them away.
void PlatformUseDirect3D11Shim(bool use);
// Whether "d3d11.dll" and "dxgi.dll" are there (the OpenGL shim) when no test has put its own in: true at start,
// so the graphics start-up picks Direct3D 11 first. The tests and the software benchmarks set false, so that a
// start draws in software unless it asks for the shim or the recording fake.
void PlatformSetDirect3D11ByDefault(bool present);
