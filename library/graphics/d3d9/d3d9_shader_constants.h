// The Direct3D 9 shader constant registers, shared by four users that never see each other's values: the
// library's own constants (set 0), the image filters (1), model drawing (2) and user shaders (3). Each use set
// keeps its own copy of every register it writes; a register belongs to the highest-numbered enabled set that
// uses it, and only what that owner holds reaches the device. Enabling a set (a bit of the mask) swaps its whole
// group in without its writer sending anything again, and only registers whose owner or value changed are sent.
#pragma once

#include <cstdint>

// The register files, numbered as the constant kinds are.
enum D3D9_CONSTANT_KIND : int {
  D3D9_CONSTANT_VERTEX_FLOAT = 0,
  D3D9_CONSTANT_VERTEX_INT = 1,
  D3D9_CONSTANT_VERTEX_BOOL = 2,
  D3D9_CONSTANT_PIXEL_FLOAT = 3,
  D3D9_CONSTANT_PIXEL_INT = 4,
  D3D9_CONSTANT_PIXEL_BOOL = 5,
};
enum D3D9_CONSTANT_USE_SET : int {
  D3D9_CONSTANT_SET_LIBRARY = 0,
  D3D9_CONSTANT_SET_FILTER = 1,
  D3D9_CONSTANT_SET_MODEL = 2,
  D3D9_CONSTANT_SET_USER = 3,
};
inline constexpr int D3D9_CONSTANT_KIND_COUNT = 6;
inline constexpr int D3D9_CONSTANT_SET_COUNT = 4;
inline constexpr int D3D9_CONSTANT_MAX_REGISTERS = 256;
inline constexpr int D3D9_CONSTANT_MAX_RANGES = 256;
inline constexpr int D3D9_CONSTANT_UNIT_BYTES = 16;  // the largest unit: a float4 or int4 register
inline constexpr uint8_t D3D9_CONSTANT_NO_OWNER = 255;

// A half-open register range [start, end).
struct D3D9_CONSTANT_RANGE {
  uint16_t start, end;
};

struct D3D9_SHADER_CONSTANT_SET {
  D3D9_CONSTANT_RANGE ranges[D3D9_CONSTANT_MAX_RANGES];  // sorted, disjoint, never touching
  int rangeCount;
  int registerCount;  // of the kind
  int unitSize;       // bytes per register of the kind
  uint8_t data[D3D9_CONSTANT_MAX_REGISTERS * D3D9_CONSTANT_UNIT_BYTES];
};

struct D3D9_SHADER_CONSTANT_INFO {
  int enabled[D3D9_CONSTANT_SET_COUNT];
  int enabledMask;  // 0 until the first ApplySets
  D3D9_SHADER_CONSTANT_SET sets[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_SET_COUNT];
  // 1 while the set holds a written value for the register.
  uint8_t used[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_SET_COUNT][D3D9_CONSTANT_MAX_REGISTERS];
  // What the device was last given, per kind.
  D3D9_SHADER_CONSTANT_SET applied[D3D9_CONSTANT_KIND_COUNT];
  // The set whose value the device holds, or D3D9_CONSTANT_NO_OWNER.
  uint8_t owners[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_MAX_REGISTERS];
};
// The back end's one instance.
extern D3D9_SHADER_CONSTANT_INFO D3D9ShaderConstants;

// Register count and unit size of a kind (0, 0 outside 0..5).
int Graphics_D3D9_ShaderConst_RegisterCount(int kind);
int Graphics_D3D9_ShaderConst_UnitSize(int kind);

// Empties every set, owners none, mask 0. 0.
int Graphics_D3D9_ShaderConst_Initialize(D3D9_SHADER_CONSTANT_INFO* info);
// Stores count registers from start into the set (and marks the range as the set's with mark 1), and passes them
// on when the set is enabled: the set's own values, or the owners' when a higher set owns one of them. Registers
// outside the kind are dropped. Null.
void* Graphics_D3D9_ShaderConst_Write(D3D9_SHADER_CONSTANT_INFO* info, int kind, int set, int start,
                                      const void* data, int count, int mark);
// The set gives the registers up; each one it owned goes to the highest lower enabled set that uses it, and the
// device gets the new owners' values (zeros where none is left). 0.
int Graphics_D3D9_ShaderConst_ReleaseRange(D3D9_SHADER_CONSTANT_INFO* info, int kind, int set, int start, int count);
// Enables exactly the sets of the mask's bits 0-3 and sends the registers whose owner changed. -1 without a device.
int Graphics_D3D9_ShaderConst_ApplySets(D3D9_SHADER_CONSTANT_INFO* info, int mask);
// Sends count registers from start (data null: each owner's value, zeros for none) while the library's shaders
// are in use, and keeps them as what the device holds. -1 without a device.
int Graphics_D3D9_ShaderConst_Upload(D3D9_SHADER_CONSTANT_INFO* info, int kind, int start, const void* data,
                                     int count);
// Adds (add 1) or removes [start, start + count) on the set's range list. 0, or -1 when the list would need more
// than 256 ranges (nothing changes then; logged).
int Graphics_D3D9_ShaderConst_UpdateRangeList(D3D9_SHADER_CONSTANT_SET* set, int add, int start, int count);
// Sends every register of every kind as the device was last given it (after a device was made anew). -1 without
// a device.
int Graphics_D3D9_ShaderConst_SendAllApplied(D3D9_SHADER_CONSTANT_INFO* info);
