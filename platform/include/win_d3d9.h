// Direct3D 9 and 9Ex as far as the Direct3D 9 back end uses them, drawn on OpenGL 3.3 core (platform/gl), the same
// layer the Direct3D 11 shim stands on. Enumerators keep the numbers Windows gives them. What differs from Windows:
// - Shader code is GLSL 3.30 text ended by a zero byte, whose first line is the header of platform/gl/gl_program.h
//   ("//zarv vs POSITION0 COLOR0 TEXCOORD0" or "//zarv ps"); the inputs are named by declaration usage and index
//   (POSITION, POSITIONT, NORMAL, TANGENT, BINORMAL, COLOR, TEXCOORD, BLENDWEIGHT, BLENDINDICES, PSIZE, FOG).
//   The constant registers are the arrays "vs_c" (vec4 vs_c[256]), "vs_i" (ivec4 vs_i[16]) and "vs_b" (ivec4
//   vs_b[16], a register is true when its x is not 0) in a vertex shader, "ps_c" (vec4 ps_c[224]), "ps_i" and
//   "ps_b" in a pixel shader; samplers are "tex0" .. "tex15".
//   Direct3D 9 shader byte code is not taken: D3DERR_INVALIDCALL.
// - Without a vertex shader only pre-transformed vertices (XYZRHW, POSITIONT) are drawn: pixel (x, y) of the
//   target is at integer x, y; the viewport clips like a scissor. Fixed-function transform and lighting of
//   untransformed vertices, vertex fog and vertex texture fetch are not provided: such a draw fails with
//   D3DERR_INVALIDCALL (logged once); vertex-texture bindings are accepted and kept.
// - The texture stages run as generated GLSL (the stage operations DISABLE, SELECTARG1/2, MODULATE/2X/4X, ADD,
//   SUBTRACT, BLENDDIFFUSEALPHA, BLENDCURRENTALPHA, BLENDFACTORALPHA; any other operation is a failed draw).
// - One adapter (the GL renderer), no multisampling; every call on the thread that made the device.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_user.h"

#include <cstdint>

// Declares the part of Direct3D 9 and 9Ex that the back end calls, so code written against the
// Windows API compiles unchanged here. It gives enumerations, flag constants, plain structs and
// abstract COM interfaces. Control enters through win::Direct3DCreate9 or Direct3DCreate9Ex, which
// yield an IDirect3D9 whose CreateDevice builds an IDirect3DDevice9. The device then creates
// resources, sets state, draws and presents. MakeFourCC packs four characters low byte first, so
// MakeFourCC('A','B','C','D') is 0x44434241; each char goes through uint8_t first so a negative
// char cannot sign-extend into the higher bytes.
inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The underlying type is 32-bit unsigned so that the FourCC codes of the compressed formats, which
// use all four bytes, fit beside the small numbered formats. The numbering has gaps, so a switch
// over formats needs a default branch.
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_V8U8 = 60,
  D3DFMT_D32 = 71,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  D3DFMT_L16 = 81,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  // These initialisers are computed at compile time, which is why MakeFourCC is constexpr: an
  // enumerator needs a constant expression.
  D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
  D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
  D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

// Only the states the back end touches are named, and their numbers are sparse (7, 8, 9, 14 ...).
// Code should index by these values, not by position in the list.
enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174,
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_TWOSIDEDSTENCILMODE = 185,
  D3DRS_CCW_STENCILFAIL = 186,
  D3DRS_CCW_STENCILZFAIL = 187,
  D3DRS_CCW_STENCILPASS = 188,
  D3DRS_CCW_STENCILFUNC = 189,
  D3DRS_BLENDFACTOR = 193,
  D3DRS_DEPTHBIAS = 195,
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};
// This is one more than the highest enumerator above (D3DRS_BLENDOPALPHA = 209), so a table of
// this many entries can be indexed directly by any listed state. A state numbered 210 or more
// would need this raised.
inline constexpr uint32_t kD3D9RenderStateCount = 210;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
  D3DTSS_CONSTANT = 32,
};
// This is one more than D3DTSS_CONSTANT (32), the highest stage state named above.
inline constexpr uint32_t kD3D9StageStateCount = 33;

enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
  D3DSAMP_SRGBTEXTURE = 11,
};
// This is three more than the highest named sampler state (D3DSAMP_SRGBTEXTURE = 11), so indices
// 12 and 13 also fit but have no names here.
inline constexpr uint32_t kD3D9SamplerStateCount = 14;

// ADDSIGNED, ADDSIGNED2X, ADDSMOOTH, BLENDTEXTUREALPHA and BLENDTEXTUREALPHAPM are declared so
// callers compile. They are not among the operations the generated stage code runs.
enum D3DTEXTUREOP : uint32_t {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
};

// Texture-stage arguments: one of the selectors, with the modifier bits.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0F;
// Selectors take the low four bits, values 0 to 6. The two modifier bits sit above the mask and
// are ORed on. For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12: masking with
// D3DTA_SELECTMASK gives 0x02 (texture), and bit 0x10 asks for one minus the value.
inline constexpr DWORD D3DTA_DIFFUSE = 0x00;
inline constexpr DWORD D3DTA_CURRENT = 0x01;
inline constexpr DWORD D3DTA_TEXTURE = 0x02;
inline constexpr DWORD D3DTA_TFACTOR = 0x03;
inline constexpr DWORD D3DTA_SPECULAR = 0x04;
inline constexpr DWORD D3DTA_TEMP = 0x05;
inline constexpr DWORD D3DTA_CONSTANT = 0x06;
// Both modifiers may be set together. For example, 0x32 means the texture, complemented, with its
// alpha copied into all channels.
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// No enumerator is 0, so a zero-filled state is not a valid blend factor.
enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
  D3DBLEND_BLENDFACTOR = 14,
  D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : uint32_t {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
// The comparison values run 1 to 8 with no gaps, from NEVER to ALWAYS.
enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
// INCRSAT and DECRSAT clamp at the ends of the stencil range, while INCR and DECR wrap around.
enum D3DSTENCILOP : uint32_t {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};
enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};
// The count sits in the low bits and PROJECTED is a separate bit ORed on. For example,
// D3DTTFF_COUNT3 | D3DTTFF_PROJECTED is 259, and masking with 0xFF gives back the count 3.
enum D3DTEXTURETRANSFORMFLAGS : uint32_t {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  D3DTTFF_PROJECTED = 256,
};
// How many vertices a primitive count uses depends on the type. For n primitives, a point list
// uses n, a line list 2n, a line strip n + 1, a triangle list 3n, and a strip or fan n + 2.
enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DCUBEMAP_FACES : uint32_t {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
// Only no multisampling and the non-maskable kind are named.
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DSCANLINEORDERING : uint32_t { D3DSCANLINEORDERING_PROGRESSIVE = 1 };
// Texture stage t's matrix is D3DTS_TEXTURE0 + t, and the world matrix is numbered 256. These
// matrices are only stored, so their values never reach a draw.
enum D3DTRANSFORMSTATETYPE : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_TEXTURE0 = 16,
  D3DTS_WORLD = 256,
};
enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// The underlying type is one byte to match the Type byte of D3DVERTEXELEMENT9. Values 13 and 14
// are not named, and UNUSED (17) marks the end element. For sizes, FLOAT3 takes 12 bytes and
// D3DCOLOR takes 4.
enum D3DDECLTYPE : uint8_t {
  D3DDECLTYPE_FLOAT1 = 0,
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UBYTE4 = 5,
  D3DDECLTYPE_SHORT2 = 6,
  D3DDECLTYPE_SHORT4 = 7,
  D3DDECLTYPE_UBYTE4N = 8,
  D3DDECLTYPE_SHORT2N = 9,
  D3DDECLTYPE_SHORT4N = 10,
  D3DDECLTYPE_USHORT2N = 11,
  D3DDECLTYPE_USHORT4N = 12,
  D3DDECLTYPE_FLOAT16_2 = 15,
  D3DDECLTYPE_FLOAT16_4 = 16,
  D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };
// Value 8 is not named. POSITIONT (9) marks pre-transformed positions, the only kind that can be
// drawn without a vertex shader.
enum D3DDECLUSAGE : uint8_t {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_BLENDWEIGHT = 1,
  D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3,
  D3DDECLUSAGE_PSIZE = 4,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_TANGENT = 6,
  D3DDECLUSAGE_BINORMAL = 7,
  D3DDECLUSAGE_POSITIONT = 9,
  D3DDECLUSAGE_COLOR = 10,
  D3DDECLUSAGE_FOG = 11,
};

inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
inline constexpr HRESULT D3D_OK = 0;
// Each cast turns a value above 0x7FFFFFFF into a negative HRESULT, so a check for value < 0
// treats these as failures. D3D_OK is 0 and passes.
inline constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// These are single bits ORed into the behaviour argument of CreateDevice.
inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
// IMMEDIATE uses the top bit alone, well apart from DEFAULT (0) and ONE (1).
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// These are usage bits ORed into the Create calls. D3DUSAGE_QUERY_VERTEXTEXTURE is a bit for
// format checks through CheckDeviceFormat.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;
inline constexpr DWORD D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;

// These are lock flags ORed into the Lock and LockRect calls.
inline constexpr DWORD D3DLOCK_READONLY = 0x10;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// These flags combine. For example, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER is 3 and clears colour and
// depth but leaves stencil alone.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Find the position kind with (fvf & D3DFVF_POSITION_MASK) == value, not with a bit test.
// D3DFVF_XYZW (0x4002) contains D3DFVF_XYZ's bit 0x2, so fvf & D3DFVF_XYZ is nonzero for XYZW
// vertices too.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_XYZW = 0x4002;
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of coordinate sets is (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT. For
// example, D3DFVF_TEX2 (0x200) gives 2 and D3DFVF_TEX8 gives 8.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX8 = 0x800;
// The size code of texture-coordinate set n (bits 16 + 2n): 0 two floats, 1 three, 2 four, 3 one.
inline constexpr DWORD D3DFVF_TEXCOORDSIZE3(int set) { return 1u << (set * 2 + 16); }
// As a worked case, set 1 with four floats is 2 << 18 = 0x80000, and set 0 with three floats is 1
// << 16 = 0x10000. Two floats is code 0, so it adds no bits and has no helper here.
inline constexpr DWORD D3DFVF_TEXCOORDSIZE4(int set) { return 2u << (set * 2 + 16); }
inline constexpr DWORD D3DFVF_TEXCOORDSIZE1(int set) { return 3u << (set * 2 + 16); }

// Sampler numbers beyond the 16 pixel samplers: the four vertex-texture samplers.
inline constexpr DWORD D3DDMAPSAMPLER = 256;
// Vertex sampler n is D3DVERTEXTEXTURESAMPLER0 + n, so 258 and 259 are samplers 1 and 2 and have
// no names here.
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER0 = 257;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER3 = 260;

// These are capability bits that GetDeviceCaps sets in D3DCAPS9. Test them with &, for example
// caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP.
inline constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
inline constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
inline constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x400;
inline constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
inline constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
inline constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
// The high word tags the shader kind and the low word holds major << 8 | minor. For example,
// D3DPS_VERSION(3, 0) is 0xFFFF0300 and D3DVS_VERSION(2, 0) is 0xFFFE0200. Versions of the same
// kind therefore compare in order as plain numbers, as long as minor is below 256.
inline constexpr DWORD D3DPS_VERSION(int major, int minor) { return 0xFFFF0000u | major << 8 | minor; }
inline constexpr DWORD D3DVS_VERSION(int major, int minor) { return 0xFFFE0000u | major << 8 | minor; }

using D3DCOLOR = DWORD;

// These colours are floats from 0 to 1. D3DCOLOR instead packs 8-bit channels as 0xAARRGGBB, so
// 0xFF0000FF is opaque blue.
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DVECTOR {
  float x, y, z;
};
// The matrix is stored as m[row][column].
struct D3DMATRIX {
  float m[4][4];
};
struct D3DRECT {
  LONG x1, y1, x2, y2;
};
struct D3DBOX {
  UINT Left, Top, Right, Bottom, Front, Back;
};
// X, Y, Width and Height are in pixels of the render target. MinZ and MaxZ give the depth range
// that clip depths map to.
struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};
struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
// Pitch is the byte step from one row to the next, and it may be larger than the row's pixel
// bytes. Pixel (x, y) of an A8R8G8B8 surface is at (char*)pBits + y * Pitch + 4 * x. For example,
// on a 100-pixel-wide surface each row needs at least 400 bytes.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};
// Texel (x, y, z) starts at z * SlicePitch + y * RowPitch plus x times the texel size, counted
// from pBits.
struct D3DLOCKED_BOX {
  INT RowPitch;
  INT SlicePitch;
  void* pBits;
};
// The GetDesc and GetLevelDesc calls fill these descriptions. Type names the resource kind and
// Pool the D3DPOOL the resource was created in.
struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width, Height;
};
struct D3DVOLUME_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Width, Height, Depth;
};
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};
// Each field is one or two bytes, so an element takes eight bytes. Offset is the byte position
// within a vertex of stream Stream. Type, Method and Usage take the D3DDECLTYPE, D3DDECLMETHOD and
// D3DDECLUSAGE values.
struct D3DVERTEXELEMENT9 {
  WORD Stream;
  WORD Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};
// Stream 0xFF with type UNUSED ends an element array. An array of a POSITIONT FLOAT4 at offset 0,
// a COLOR D3DCOLOR at offset 16 and this end marker has a count of 3 for GetDeclaration.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};
struct D3DDISPLAYMODEEX {
  UINT Size;
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
  D3DSCANLINEORDERING ScanLineOrdering;
};
// CreateDevice takes these through a non-const pointer, so the call may write to the caller's
// copy.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};
// The names are fixed-size char arrays of 512, 512 and 32 bytes, so each string must end with a
// zero byte inside its array.
struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  LARGE_INTEGER DriverVersion;
  DWORD VendorId, DeviceId, SubSysId, Revision;
  GUID DeviceIdentifier;
  DWORD WHQLLevel;
};
struct D3DVSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth;
};
struct D3DPSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth, NumInstructionSlots;
};
// GetDeviceCaps fills this, from IDirect3D9 or from the device. Capability bits are tested with
// the D3DPMISCCAPS, D3DPTEXTURECAPS and D3DPTFILTERCAPS masks above. VertexShaderVersion and
// PixelShaderVersion are compared against D3DVS_VERSION and D3DPS_VERSION.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps, PrimitiveMiscCaps, RasterCaps, ZCmpCaps,
      SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, ShadeCaps, TextureCaps, TextureFilterCaps, CubeTextureFilterCaps,
      VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps, LineCaps, MaxTextureWidth,
      MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat, MaxTextureAspectRatio, MaxAnisotropy;
  float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
  DWORD StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures, VertexProcessingCaps,
      MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices, MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride, VertexShaderVersion, MaxVertexShaderConst,
      PixelShaderVersion;
  float PixelShader1xMaxValue;
  DWORD DevCaps2;
  float MaxNpatchTessellationLevel;
  DWORD Reserved5;
  UINT MasterAdapterOrdinal, AdapterOrdinalInGroup, NumberOfAdaptersInGroup;
  DWORD DeclTypes, NumSimultaneousRTs, StretchRectFilterCaps;
  D3DVSHADERCAPS2_0 VS20Caps;
  D3DPSHADERCAPS2_0 PS20Caps;
  DWORD VertexTextureFilterCaps, MaxVShaderInstructionsExecuted, MaxPShaderInstructionsExecuted,
      MaxVertexShader30InstructionSlots, MaxPixelShader30InstructionSlots;
};

// These are interface identifiers for QueryInterface. For example, a device is asked for
// IID_IDirect3DDevice9Ex to reach SetMaximumFrameLatency.
inline constexpr GUID IID_IDirect3DTexture9{
    0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};
inline constexpr GUID IID_IDirect3DSurface9{
    0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};
inline constexpr GUID IID_IDirect3DDevice9{
    0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
inline constexpr GUID IID_IDirect3DDevice9Ex{
    0xB18B10CE, 0x2649, 0x405A, {0x87, 0x0F, 0x95, 0xF7, 0x77, 0xD4, 0x31, 0x3A}};

// GetDevice below needs this type before its full definition further down.
struct IDirect3DDevice9;

// Every interface here has a protected non-virtual destructor. That means delete cannot be applied
// to these pointers, and an object's lifetime is governed only through IUnknown's AddRef and
// Release.
struct IDirect3DResource9 : IUnknown {
  // Under COM rules, the device written to *device carries a reference that the caller must
  // Release.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;

 protected:
  ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Default-pool surfaces lock only when dynamic, lockable render targets or the lockable back buffer (read back).
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;

 protected:
  ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;

 protected:
  ~IDirect3DBaseTexture9() = default;
};

// Level 0 is the full size, and each later level halves both sides, down to no less than 1. A
// 256x64 texture has 9 levels: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;

 protected:
  ~IDirect3DTexture9() = default;
};

// Faces are chosen by D3DCUBEMAP_FACES, 0 to 5, and each face has its own chain of levels.
struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;

 protected:
  ~IDirect3DCubeTexture9() = default;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
  virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
  virtual HRESULT UnlockBox(UINT level) = 0;

 protected:
  ~IDirect3DVolumeTexture9() = default;
};

// Lock hands out a pointer to the buffer's bytes starting at offset. Each Lock is paired with
// Unlock, and flags take the D3DLOCK_ bits.
struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DVertexBuffer9() = default;
};

// Index n sits at byte 2n for D3DFMT_INDEX16 and at byte 4n for D3DFMT_INDEX32, whichever the
// buffer was created with.
struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DIndexBuffer9() = default;
};

// CreateVertexDeclaration makes these objects from an element array, and SetVertexDeclaration
// selects one for drawing.
struct IDirect3DVertexDeclaration9 : IUnknown {
  // elements: room for count entries (D3DDECL_END included), or null to ask for the count.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;

 protected:
  ~IDirect3DVertexDeclaration9() = default;
};
// Shaders have no methods beyond IUnknown. The Create calls return them, and SetVertexShader and
// SetPixelShader select them.
struct IDirect3DVertexShader9 : IUnknown {
 protected:
  ~IDirect3DVertexShader9() = default;
};
struct IDirect3DPixelShader9 : IUnknown {
 protected:
  ~IDirect3DPixelShader9() = default;
};

struct IDirect3DSwapChain9 : IUnknown {
  // source, destination: rectangles of the back buffer and of the window's client area (null: the whole);
  // window: another window to show in, or null for the device window. Dirty regions are not taken.
  virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion,
                          DWORD flags) = 0;
  // Only D3DBACKBUFFER_TYPE_MONO is named for type.
  virtual HRESULT GetBackBuffer(UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
  virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;

 protected:
  ~IDirect3DSwapChain9() = default;
};

// A frame typically creates its resources once, then runs BeginScene, state calls, draws, EndScene
// and Present.
struct IDirect3DDevice9 : IUnknown {
  // D3D_OK, or D3DERR_DEVICELOST once the loss hook marked the device.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT GetSwapChain(UINT chain, IDirect3DSwapChain9** swapChain) = 0;
  // This differs from the swap chain's Present only in having no flags argument.
  virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
  // This returns nothing, so a rejected ramp cannot be reported to the caller.
  virtual void SetGammaRamp(UINT chain, DWORD flags, const void* ramp) = 0;
  // width and height give level 0, and levels says how many halvings to keep. usage ORs D3DUSAGE_
  // bits, and pool chooses where the texture lives.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
  // length is in bytes. For example, four XYZRHW | DIFFUSE vertices (16 + 4 = 20 bytes each) need
  // 80.
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                     HANDLE* shared) = 0;
  // format is D3DFMT_INDEX16 or D3DFMT_INDEX32. For example, six 16-bit indices need a length of
  // 12.
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  // With lockable true the surface can be locked, and that is read back from the target.
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                            HANDLE* shared) = 0;
  // A rectangle of a system-memory surface into a default-pool one.
  virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const POINT* destinationPoint) = 0;
  // Every level of a system-memory texture into the default-pool texture of the same kind and format.
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) = 0;
  // Copies a render target's pixels into destination so that the CPU can lock and read them.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
  // Filter D3DTEXF_NONE or POINT copies nearest pixels, LINEAR interpolates.
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) = 0;
  // colour is packed 0xAARRGGBB, as for D3DCOLOR.
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* shared) = 0;
  // index chooses the render-target slot, and slot 0 is the main target.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
  // Draw calls go between BeginScene and EndScene.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Clipped to the viewport, to the scissor rectangle while its test is on, and to the rectangles given.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
  // Kept only (fixed-function transform is not provided).
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  // The viewport given here also clips draws and Clear, as a scissor rectangle would.
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  // Material and lights are kept only (fixed-function lighting is not provided).
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  // States that hold floats, such as D3DRS_FOGSTART or D3DRS_DEPTHBIAS, pass the float's bits in
  // the DWORD. For example, 0.5f is passed as 0x3F000000.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // sampler is 0 to 15 for pixel samplers, or D3DVERTEXTEXTURESAMPLER0 + n for vertex ones.
  virtual HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  // Argument states take a D3DTA_ selector with modifier bits, and operation states take a
  // D3DTEXTUREOP.
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  // The rectangle applies only while D3DRS_SCISSORTESTENABLE is set.
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT SetDialogBoxMode(BOOL enable) = 0;
  // This reads vertices from the bound streams starting at startVertex. For example, 2
  // triangle-strip primitives from vertex 10 use vertices 10 to 13.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // Each index read is added to baseVertex before the vertex is fetched. For example, a triangle
  // list with primitiveCount 2 and startIndex 6 reads indices 6 to 11, and an index of 3 with
  // baseVertex 100 fetches vertex 103. minIndex and vertexCount describe the range of vertices
  // those indices reach.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                       UINT startIndex, UINT primitiveCount) = 0;
  // The vertices come from caller memory, with stride bytes per vertex. For example, 2
  // triangle-strip primitives with a stride of 20 read 4 vertices, which is 80 bytes.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) = 0;
  // indexFormat is D3DFMT_INDEX16 or D3DFMT_INDEX32, and it sets the width of each entry read from
  // indices.
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                         const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                         UINT stride) = 0;
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  // Describes the vertex layout with D3DFVF_ bits instead of a declaration object.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  // start and count are in four-float registers. For example, start 4 with count 2 reads 8 floats
  // into vs_c[4] and vs_c[5]. The integer form reads four ints per register, and the BOOL form
  // reads one BOOL per register.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
  virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  // offset is the byte where stream data begins in buffer, and stride is the byte step between
  // vertices.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // These fill ps_c, ps_i and ps_b the same way the vertex constants fill their arrays. There are
  // 224 four-float registers here, against 256 for vertex shaders.
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9 {
  // frames is how many presented frames may be queued ahead.
  virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;

 protected:
  ~IDirect3DDevice9Ex() = default;
};

// This is the object the creation entry points return. It answers adapter queries, and there is a
// single adapter, number D3DADAPTER_DEFAULT.
struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  // A format is usable when this returns D3D_OK. Other results, such as D3DERR_NOTAVAILABLE, mean
  // it is not.
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT format) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
  // behaviour ORs D3DCREATE_ flags. On success, *device receives the new device.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;

 protected:
  ~IDirect3D9() = default;
};

struct IDirect3D9Ex : IDirect3D9 {
  // mode: the full-screen mode (null when windowed); it is not switched to (SDL's desktop full screen is used).
  virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode,
                                 IDirect3DDevice9Ex** device) = 0;

 protected:
  ~IDirect3D9Ex() = default;
};

// The entry points of "d3d9.dll", looked up by name.
using PFN_DIRECT3D_CREATE9 = IDirect3D9* (*)(UINT sdkVersion);
using PFN_DIRECT3D_CREATE9_EX = HRESULT (*)(UINT sdkVersion, IDirect3D9Ex** object);

namespace win {
// This has the shape of PFN_DIRECT3D_CREATE9, so its address fits wherever that pointer type is
// expected.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
// The result arrives through *object, and the HRESULT reports success or failure.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** object);
}  // namespace win

// Test hook: makes "d3d9.dll" load with this platform's OpenGL shim (true), or gives it back to its default
// (false): the shim too, unless PlatformSetDirect3D9ByDefault(false) or ZARV_NO_DIRECT3D9 took it away.
void PlatformUseDirect3D9Shim(bool use);
// Whether "d3d9.dll" is there (the OpenGL shim) when no test has put its own in: true at start, so that the
// graphics start-up falls back to Direct3D 9 when Direct3D 11 fails. The tests and the software benchmarks take
// it away, so that a start draws in software unless it asks for a shim or the recording fake.
void PlatformSetDirect3D9ByDefault(bool present);
// Test hook: every device of the shim that exists now is lost: TestCooperativeLevel and Present answer
// D3DERR_DEVICELOST until it is released; devices made afterwards are not lost.
void PlatformLoseDirect3D9Devices();
